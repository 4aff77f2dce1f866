#pragma once
// The parsed form of one file's unified diff, shared by the node inspector's
// diff tab and the version-control screens: the file with its status, paths,
// mode changes and binary marker, its hunks and their numbered lines. Plain
// values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

enum class UnifiedDiffFileStatus { added, modified, deleted, renamed, unknown };

// "A", "M", "D", "R", "?".
std::string_view unifiedDiffFileStatusRawValue(UnifiedDiffFileStatus status);
// Exactly one of the five raw texts; anything else gives none.
std::optional<UnifiedDiffFileStatus> unifiedDiffFileStatusFromRawValue(std::string_view raw);

struct UnifiedDiffLine {
    enum class Kind { context, addition, deletion };
    Kind kind = Kind::context;
    std::string text;
    std::optional<std::int64_t> oldLineNumber;
    std::optional<std::int64_t> newLineNumber;

    // "<old or -1>:<new or -1>:<kind>:<hash of text>".
    std::string id() const;
    friend bool operator==(const UnifiedDiffLine &, const UnifiedDiffLine &) = default;
};

std::string_view unifiedDiffLineKindName(UnifiedDiffLine::Kind kind);

struct UnifiedDiffHunk {
    std::int64_t oldStart = 0;
    std::int64_t oldCount = 0;
    std::int64_t newStart = 0;
    std::int64_t newCount = 0;
    std::string header; // the whole "@@" line
    std::vector<UnifiedDiffLine> lines;

    // "<oldStart>,<oldCount>-><newStart>,<newCount>:<hash of header>"; copies
    // that differ only in their lines share it.
    std::string id() const;
    friend bool operator==(const UnifiedDiffHunk &, const UnifiedDiffHunk &) = default;
};

struct UnifiedDiffFile {
    std::string path;
    std::optional<std::string> oldPath;
    UnifiedDiffFileStatus status = UnifiedDiffFileStatus::unknown;
    std::vector<std::string> modeChanges; // the "old mode …" and "new mode …" lines
    bool isBinary = false;
    std::optional<std::int64_t> binarySizeBytes;
    std::vector<UnifiedDiffHunk> hunks;
    bool partialParse = false;

    // The path, or "<oldPath>-><path>" when the old path is another, non-empty one.
    std::string id() const;
    std::int64_t totalLineCount() const;
    std::int64_t additionCount() const;
    std::int64_t deletionCount() const;
    friend bool operator==(const UnifiedDiffFile &, const UnifiedDiffFile &) = default;
};

// The hash written into line and hunk ids: stable for equal texts in one run.
std::int64_t unifiedDiffTextHash(std::string_view text);

} // namespace Quenlark
