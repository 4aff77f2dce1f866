/*
 * Splits typed text into a palette mode and a search text, and supplies the text forms that
 * palette matching rests on. normalizePaletteText is the common ground: file search, alias
 * selection and deduplication compare its results, so a change there shifts what counts as equal
 * in all of them. Both it and splitOnWhitespace walk UTF-8 through nextCodePoint. The functions
 * keep no state between calls.
 */
#include "commands/CommandPaletteQuery.h"

#include "foundation/UnicodeText.h"

#include <set>

namespace Quenlark {

namespace {

// Decodes one UTF-8 code point at `i`, advancing it; invalid bytes read as themselves.
char32_t nextCodePoint(std::string_view text, std::size_t &i) {
    // The index must be inside the text. Each call moves it forward by at least one byte, which is
    // what ends the callers' loops.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1F;
    }
    // A sequence cut off by the end of the text consumes one byte, so the loop below does not read
    // past the end.
    if (i + length > text.size()) {
        ++i;
        return lead;
    }
    // Each following byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by six plus 29
    // hex gives E9, the letter é.
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return length == 1 ? lead : value;
}

std::string trimmed(std::string_view text) { return std::string(trimmedWhitespaceAndNewlines(text)); }

} // namespace

std::string_view commandPaletteModeName(CommandPaletteMode mode) {
    switch (mode) {
    case CommandPaletteMode::openAnything: return "openAnything";
    case CommandPaletteMode::command: return "command";
    case CommandPaletteMode::askAI: return "askAI";
    case CommandPaletteMode::mentionFile: return "mentionFile";
    case CommandPaletteMode::slash: return "slash";
    case CommandPaletteMode::workItem: return "workItem";
    }
    return "openAnything";
}

std::optional<CommandPaletteMode> commandPaletteModeFromName(std::string_view name) {
    // Searches by way of commandPaletteModeName, so both directions share one spelling. The
    // comparison is exact, case included, and a new mode has to be added to this list to be found.
    for (auto mode : {CommandPaletteMode::openAnything, CommandPaletteMode::command, CommandPaletteMode::askAI,
                      CommandPaletteMode::mentionFile, CommandPaletteMode::slash, CommandPaletteMode::workItem}) {
        if (commandPaletteModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

ParsedCommandPaletteQuery ParsedCommandPaletteQuery::parse(const std::string &text) {
    ParsedCommandPaletteQuery query;
    query.rawText = text;
    const std::string_view rest = trimmedWhitespaceAndNewlines(text);
    // Leading blanks are skipped; `rest` starts at the first non-blank character.
    if (rest.empty())
        return query;
    // The trimmed view points into text, so the distance between the two pointers is the index of
    // the first non-blank character.
    const std::size_t start = static_cast<std::size_t>(rest.data() - text.data());
    const char first = text[start];
    std::optional<CommandPaletteMode> mode;
    switch (first) {
    case '>': mode = CommandPaletteMode::command; break;
    case '?': mode = CommandPaletteMode::askAI; break;
    case '@': mode = CommandPaletteMode::mentionFile; break;
    case '/': mode = CommandPaletteMode::slash; break;
    case '#': mode = CommandPaletteMode::workItem; break;
    default: break;
    }
    if (mode) {
        query.mode = *mode;
        query.prefix = first;
        // A prefix on its own leaves an empty search text, as substr accepts a start equal to the
        // length. "> refresh" gives command mode and "refresh".
        query.searchText = trimmed(std::string_view(text).substr(start + 1));
    } else {
        query.searchText = trimmed(text);
    }
    return query;
}

// Lowercases and folds the text, then keeps letters, numbers, hyphens and blanks:
// "Src/Deploy_Prod.tsx" becomes "srcdeploy-prodtsx". Blanks inside are not merged, so "a & b"
// keeps two between the letters.
std::string normalizePaletteText(std::string_view text) {
    const std::string folded = foldedCaseAndDiacritics(lowercased(text));
    std::string kept;
    std::size_t i = 0;
    while (i < folded.size()) {
        const std::size_t begin = i;
        const char32_t c = nextCodePoint(folded, i);
        if (c == '_')
            kept += '-';
        else if (c == '-' || isLetterOrNumber(c) || isWhitespaceOrNewline(c))
            kept.append(folded, begin, i - begin);
    }
    // Trimming comes last because dropped punctuation can leave a blank at the edge, as in "deploy
    // !".
    return trimmed(kept);
}

std::vector<std::string> searchWorkspaceFiles(const std::vector<std::string> &files, const std::string &query,
                                              std::size_t limit) {
    const std::string normalized = normalizePaletteText(query);
    std::vector<std::string> result;
    for (const auto &path : files) {
        // The limit counts matches, not files examined, and an empty normalized query accepts the
        // first files in order.
        if (result.size() >= limit)
            break;
        if (normalized.empty() || normalizePaletteText(path).find(normalized) != std::string::npos)
            result.push_back(path);
    }
    return result;
}

std::string fileNameOfPath(std::string_view path) {
    // Trailing slashes are ignored, so "a/b/" gives "b". The size test leaves "/" itself intact.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string fileNameWithoutExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot at the start is part of the name, so ".env" stays whole. Only the last extension goes:
    // "a.tar.gz" gives "a.tar".
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name);
    return std::string(name.substr(0, dot));
}

// Collects the id, path, file name and bare file name, then drops blank ones and those equal to
// the workflow's name in normal form. For the name "Deploy" and the file "deploy.tsx", the file
// name stays and the bare "deploy" goes.
std::vector<std::string> workflowAliasCandidates(const Workflow &workflow) {
    std::vector<std::string> candidates{workflow.id};
    if (const auto path = workflow.normalizedRelativePath()) {
        candidates.push_back(*path);
        const std::string file = fileNameOfPath(*path);
        candidates.push_back(file);
        candidates.push_back(fileNameWithoutExtension(file));
    }
    const std::string nameForm = normalizePaletteText(workflow.name);
    std::vector<std::string> kept;
    for (const auto &candidate : candidates) {
        std::string text = trimmed(candidate);
        if (!text.empty() && normalizePaletteText(text) != nameForm)
            kept.push_back(std::move(text));
    }
    return kept;
}

std::vector<std::string> dedupeByNormalizedText(const std::vector<std::string> &texts) {
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (const auto &text : texts) {
        if (text.empty())
            continue;
        // The first spelling of each normal form is kept and the order preserved. Texts that
        // normalize to nothing share one key, so just the first of them stays.
        if (seen.insert(normalizePaletteText(text)).second)
            kept.push_back(text);
    }
    return kept;
}

std::vector<std::string> workflowSearchNames(const Workflow &workflow) {
    // The name goes in first so that its spelling wins over any alias with the same normal form.
    std::vector<std::string> names{workflow.name};
    for (auto &alias : workflowAliasCandidates(workflow))
        names.push_back(std::move(alias));
    return dedupeByNormalizedText(names);
}

std::vector<std::string> splitOnWhitespace(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t begin = i;
        const char32_t c = nextCodePoint(text, i);
        if (isWhitespaceOrNewline(c)) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            current.clear();
        } else {
            current.append(text.substr(begin, i - begin));
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

std::optional<std::string> firstSearchToken(const std::string &text) {
    const auto pieces = splitOnWhitespace(text);
    if (pieces.empty())
        return std::nullopt;
    // The first piece may be pure punctuation and normalize to nothing. That counts as no token,
    // since an empty one would match every name.
    std::string token = normalizePaletteText(pieces.front());
    if (token.empty())
        return std::nullopt;
    return token;
}

} // namespace Quenlark
