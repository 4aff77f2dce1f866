#pragma once
// The palette's typed text: its first non-blank character chooses a mode
// (">" commands, "?" ask AI, "@" files, "/" slash commands, "#" work items,
// anything else: open anything) and the rest is the search text. Also the
// normal form in which the palette compares texts, the file search, and the
// names under which a workflow can be typed. Pure.

#include "models/Workflow.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

enum class CommandPaletteMode { openAnything, command, askAI, mentionFile, slash, workItem };

std::string_view commandPaletteModeName(CommandPaletteMode mode);
std::optional<CommandPaletteMode> commandPaletteModeFromName(std::string_view name);

struct ParsedCommandPaletteQuery {
    CommandPaletteMode mode = CommandPaletteMode::openAnything;
    std::optional<char> prefix;
    std::string rawText;
    std::string searchText;

    static ParsedCommandPaletteQuery parse(const std::string &text);
    friend bool operator==(const ParsedCommandPaletteQuery &, const ParsedCommandPaletteQuery &) = default;
};

// Lower-cased, folded without case and diacritics, only letters, numbers,
// white space, "-" and "_" kept, "_" turned into "-", trimmed.
std::string normalizePaletteText(std::string_view text);

// The paths whose normal form contains the normalised query, in order, at most
// `limit`; the first `limit` paths when the query normalises to nothing.
std::vector<std::string> searchWorkspaceFiles(const std::vector<std::string> &files, const std::string &query,
                                              std::size_t limit);

std::vector<std::string> workflowAliasCandidates(const Workflow &workflow);
std::vector<std::string> dedupeByNormalizedText(const std::vector<std::string> &texts);
std::vector<std::string> workflowSearchNames(const Workflow &workflow);
std::optional<std::string> firstSearchToken(const std::string &text);

// Pieces of the text between white-space characters, empty pieces dropped.
std::vector<std::string> splitOnWhitespace(std::string_view text);

// The last path component of a slash-separated path, and the same without its extension.
std::string fileNameOfPath(std::string_view path);
std::string fileNameWithoutExtension(std::string_view name);

} // namespace Quenlark
