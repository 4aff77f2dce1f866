/*
 * Derives ids, status letters and line counts from the parsed diff values. Nothing is cached: each
 * call works from the current fields, so results follow any change to the hunks, and ids change
 * with the fields they are built from.
 */
#include "diff/UnifiedDiffFile.h"

#include <functional>

namespace Quenlark {

std::string_view unifiedDiffFileStatusRawValue(UnifiedDiffFileStatus status) {
    switch (status) {
    case UnifiedDiffFileStatus::added: return "A";
    case UnifiedDiffFileStatus::modified: return "M";
    case UnifiedDiffFileStatus::deleted: return "D";
    case UnifiedDiffFileStatus::renamed: return "R";
    case UnifiedDiffFileStatus::unknown: return "?";
    }
    return "?";
}

std::optional<UnifiedDiffFileStatus> unifiedDiffFileStatusFromRawValue(std::string_view raw) {
    // A status missing from this list would have a letter but never read back from it.
    for (auto status : {UnifiedDiffFileStatus::added, UnifiedDiffFileStatus::modified, UnifiedDiffFileStatus::deleted,
                        UnifiedDiffFileStatus::renamed, UnifiedDiffFileStatus::unknown})
        if (unifiedDiffFileStatusRawValue(status) == raw)
            return status;
    return std::nullopt;
}

std::string_view unifiedDiffLineKindName(UnifiedDiffLine::Kind kind) {
    switch (kind) {
    case UnifiedDiffLine::Kind::context: return "context";
    case UnifiedDiffLine::Kind::addition: return "addition";
    case UnifiedDiffLine::Kind::deletion: return "deletion";
    }
    return "context";
}

std::int64_t unifiedDiffTextHash(std::string_view text) {
    // The cast to a signed type can make the number negative, so an id may hold a minus sign
    // before its hash.
    return static_cast<std::int64_t>(std::hash<std::string_view>{}(text));
}

std::string UnifiedDiffLine::id() const {
    return std::to_string(oldLineNumber.value_or(-1)) + ':' + std::to_string(newLineNumber.value_or(-1)) + ':' +
           std::string(unifiedDiffLineKindName(kind)) + ':' + std::to_string(unifiedDiffTextHash(text));
}

std::string UnifiedDiffHunk::id() const {
    return std::to_string(oldStart) + ',' + std::to_string(oldCount) + "->" + std::to_string(newStart) + ',' +
           std::to_string(newCount) + ':' + std::to_string(unifiedDiffTextHash(header));
}

std::string UnifiedDiffFile::id() const {
    // Compares paths and ignores the status: "a.txt" to "b.txt" gives "a.txt->b.txt" even if the
    // file is not marked as renamed.
    if (oldPath && !oldPath->empty() && *oldPath != path)
        return *oldPath + "->" + path;
    return path;
}

// Context lines count too; hunk headers do not, being held outside `lines`.
std::int64_t UnifiedDiffFile::totalLineCount() const {
    std::int64_t total = 0;
    for (const auto &hunk : hunks)
        total += static_cast<std::int64_t>(hunk.lines.size());
    return total;
}

namespace {
// Adds each comparison as 0 or 1. Every call walks all lines, so asking for additions and
// deletions costs two walks.
std::int64_t countKind(const std::vector<UnifiedDiffHunk> &hunks, UnifiedDiffLine::Kind kind) {
    std::int64_t total = 0;
    for (const auto &hunk : hunks)
        for (const auto &line : hunk.lines)
            total += line.kind == kind;
    return total;
}
} // namespace

std::int64_t UnifiedDiffFile::additionCount() const { return countKind(hunks, UnifiedDiffLine::Kind::addition); }
std::int64_t UnifiedDiffFile::deletionCount() const { return countKind(hunks, UnifiedDiffLine::Kind::deletion); }

} // namespace Quenlark
