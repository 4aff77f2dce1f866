#pragma once
// buildDiffFileSections: a whole diff text of one or more files (a change,
// the working copy, a landing section) cut into one section per file by line
// prefixes alone. It never rejects input: any text gives sections, a text
// without diff markers one section named "unknown". Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct DiffLine {
    enum class Kind { context, addition, deletion, hunk, fileHeader };
    Kind kind = Kind::context;
    std::string text;
    std::optional<std::int64_t> oldLineNum;
    std::optional<std::int64_t> newLineNum;

    // "old:new:kind:hash" with 0 for an absent number.
    std::string id() const;
    friend bool operator==(const DiffLine &, const DiffLine &) = default;
};

const char *diffLineKindName(DiffLine::Kind kind);

struct DiffFileSection {
    enum class FileStatus { modified, added, deleted, renamed, unknown };
    std::string id; // the status letter, ":" and the file name
    std::string fileName;
    FileStatus status = FileStatus::modified;
    std::vector<DiffLine> lines;

    int additions() const;
    int deletions() const;
    friend bool operator==(const DiffFileSection &, const DiffFileSection &) = default;
};

// "M", "A", "D", "R", "?" and back; other texts give no status.
const char *diffFileStatusRawValue(DiffFileSection::FileStatus status);
std::optional<DiffFileSection::FileStatus> diffFileStatusFromRawValue(std::string_view raw);

std::vector<DiffFileSection> buildDiffFileSections(std::string_view diffText);

// The summary row's first text: "1 file changed", "3 files changed".
std::string diffSummaryText(std::size_t fileCount);

} // namespace Quenlark
