/*
 * Reads one file's patch in a single forward pass over its normalised lines. Header lines set the
 * status and the candidate paths, a hunk header opens a hunk, and the lines after it join that
 * hunk with running old and new line numbers. parseHunkHeader builds on rangeAt and digitsAt,
 * which report a mismatch as an empty optional. The order of the prefix tests in the loop matters,
 * since the same characters can be a header or a changed line. Paths are settled after the loop,
 * when the candidates are known.
 */
#include "diff/UnifiedDiffParser.h"

#include <limits>
#include <optional>
#include <string_view>

namespace Quenlark {

namespace {

constexpr std::int64_t counterLimit = std::numeric_limits<std::int64_t>::max();

// Stays at the largest value, because overflowing a signed integer is undefined and a header may
// name a start right at that limit.
std::int64_t advanced(std::int64_t counter) { return counter == counterLimit ? counter : counter + 1; }

// CR LF and lone CR become LF; split at LF keeping empty pieces.
std::vector<std::string> normalisedLines(std::string_view text) {
    // Begins with one empty line, so an empty text gives one empty piece and "a\r\nb\n" gives "a",
    // "b" and "".
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Independent of the locale and well defined for negative chars, unlike std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `end` is the index just past the last digit and is valid even when the value is missing.
struct DigitRun {
    std::size_t end = 0;
    std::optional<std::int64_t> value; // none when the digits overflow
};

// One or more ASCII digits from `at`; none when there is no digit there.
std::optional<DigitRun> digitsAt(std::string_view line, std::size_t at) {
    std::size_t end = at;
    std::int64_t value = 0;
    bool overflow = false;
    while (end < line.size() && isDigit(line[end])) {
        const int digit = line[end] - '0';
        // Checked before multiplying, so the arithmetic itself cannot overflow. The limit is
        // 9223372036854775807: after 922337203685477580 a 7 still fits, while for an 8 the
        // quotient drops to 922337203685477579 and the run overflows.
        if (value > (counterLimit - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        // Digits are walked to the end of the run even after an overflow, so the caller can go on
        // matching behind them.
        ++end;
    }
    if (end == at)
        return std::nullopt;
    return DigitRun{end, overflow ? std::nullopt : std::optional(value)};
}

// Either field is empty when its digits overflow; count is also empty when the header gives none.
struct HunkRange {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> count;
};

// "<digits>[,<digits>]" from `at`, moving `at` past it.
std::optional<HunkRange> rangeAt(std::string_view line, std::size_t &at) {
    auto start = digitsAt(line, at);
    if (!start)
        return std::nullopt;
    HunkRange range{start->value, std::nullopt};
    // Moved before the comma is looked at. When the count then fails, `at` stays in the middle of
    // the range, which does no harm because the caller gives up the whole header.
    at = start->end;
    if (at < line.size() && line[at] == ',') {
        auto count = digitsAt(line, at + 1);
        if (!count)
            return std::nullopt;
        range.count = count->value;
        at = count->end;
    }
    return range;
}

// The header `^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@`, anchored at the
// start only; none when it does not match or a start does not fit.
std::optional<UnifiedDiffHunk> parseHunkHeader(std::string_view line) {
    if (!line.starts_with("@@ -"))
        return std::nullopt;
    std::size_t at = 4;
    const auto old = rangeAt(line, at);
    // `at` is at most the line's size here, where substr gives an empty view; beyond that it would
    // throw.
    if (!old || line.substr(at, 2) != " +")
        return std::nullopt;
    at += 2;
    const auto fresh = rangeAt(line, at);
    if (!fresh || line.substr(at, 3) != " @@")
        return std::nullopt;
    if (!old->start || !fresh->start)
        return std::nullopt;
    UnifiedDiffHunk hunk;
    hunk.oldStart = *old->start;
    // A count left out stands for one line: "@@ -10,3 +12 @@" gives old 10,3 and new 12,1.
    hunk.oldCount = old->count.value_or(1);
    hunk.newStart = *fresh->start;
    hunk.newCount = fresh->count.value_or(1);
    hunk.header = std::string(line);
    return hunk;
}

// A "--- " or "+++ " path less one leading "a/" or "b/".
std::string headerPath(std::string_view rest) {
    // One prefix goes at most, so "a/b/x" becomes "b/x". "/dev/null" has neither prefix and comes
    // through unchanged for the caller's test.
    if (rest.starts_with("a/") || rest.starts_with("b/"))
        rest.remove_prefix(2);
    return std::string(rest);
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/';
}

// Decoded length of standard padded base64 without white space; none otherwise.
std::optional<std::int64_t> base64DecodedLength(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two: a third "=" is left to the character check below, which rejects it.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Character(text[i]))
            return std::nullopt;
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes, and an empty text gives 0.
    return static_cast<std::int64_t>(text.size() / 4 * 3 - padding);
}

} // namespace

std::string DiffParseError::description() const {
    return "Malformed hunk header at line " + std::to_string(line) + ": " + header;
}

std::expected<UnifiedDiffParseResult, DiffParseError> parseUnifiedDiffPatch(const UnifiedDiffPatch &patch,
                                                                            bool strict) {
    UnifiedDiffParseResult result;
    UnifiedDiffFile &file = result.file;
    file.status = patch.status;
    file.isBinary = patch.binaryContent.has_value() || patch.diff.find("GIT binary patch") != std::string::npos ||
                    patch.diff.find("Binary files ") != std::string::npos;

    // Explicit paths win over fallback ones whatever order the lines come in; the choice is made
    // after the loop.
    std::optional<std::string> explicitNewPath;
    std::optional<std::string> fallbackNewPath = patch.path;
    std::optional<std::string> explicitOldPath = patch.oldPath;
    std::optional<std::string> fallbackOldPath = patch.oldPath;
    std::optional<UnifiedDiffHunk> open;
    std::int64_t oldCounter = 0;
    std::int64_t newCounter = 0;
    // Lines the open hunk's header still expects on each side: while some
    // are due, a "---" ("+++") line is a removed (added) line, not a header.
    std::int64_t oldDue = 0;
    std::int64_t newDue = 0;

    // A moved-from optional still counts as engaged, hence the reset; without it a malformed
    // header would leave the emptied hunk open for the lines that follow.
    auto closeHunk = [&] {
        if (open)
            file.hunks.push_back(std::move(*open));
        open.reset();
    };

    const std::vector<std::string> lines = normalisedLines(patch.diff);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (open && oldDue > 0 && line.starts_with("---")) {
            open->lines.push_back(
                {UnifiedDiffLine::Kind::deletion, std::string(line.substr(1)), oldCounter, std::nullopt});
            oldCounter = advanced(oldCounter);
            --oldDue;
        } else if (open && newDue > 0 && line.starts_with("+++")) {
            open->lines.push_back(
                {UnifiedDiffLine::Kind::addition, std::string(line.substr(1)), std::nullopt, newCounter});
            newCounter = advanced(newCounter);
            --newDue;
        } else if (line.starts_with("diff --git ") || line.starts_with("index ") ||
                   line.starts_with("similarity index ")) {
            continue;
        } else if (line.starts_with("rename from ")) {
            explicitOldPath = std::string(line.substr(12));
            file.status = UnifiedDiffFileStatus::renamed;
        } else if (line.starts_with("rename to ")) {
            explicitNewPath = std::string(line.substr(10));
            fallbackNewPath = explicitNewPath;
            file.status = UnifiedDiffFileStatus::renamed;
        } else if (line.starts_with("old mode ") || line.starts_with("new mode ")) {
            file.modeChanges.emplace_back(line);
        } else if (line.starts_with("new file mode ")) {
            file.status = UnifiedDiffFileStatus::added;
        } else if (line.starts_with("deleted file mode ")) {
            file.status = UnifiedDiffFileStatus::deleted;
        } else if (line.starts_with("--- ")) {
            std::string path = headerPath(line.substr(4));
            if (path == "/dev/null") {
                fallbackOldPath.reset();
                file.status = UnifiedDiffFileStatus::added;
            } else {
                fallbackOldPath = std::move(path);
            }
        } else if (line.starts_with("+++ ")) {
            std::string path = headerPath(line.substr(4));
            // A deleted file keeps its earlier path candidate, so the result still has a name to
            // show.
            if (path == "/dev/null")
                file.status = UnifiedDiffFileStatus::deleted;
            else
                fallbackNewPath = std::move(path);
        } else if (line == "GIT binary patch" || line.starts_with("Binary files ")) {
            file.isBinary = true;
        } else if (line.starts_with("\\ No newline at end of file")) {
            continue;
        } else if (line.starts_with("@@")) {
            // Closed before the new header is parsed, so that after a malformed one no hunk is
            // open and the following lines are skipped, not added to the hunk before it.
            closeHunk();
            const auto lineNumber = static_cast<std::int64_t>(index + 1);
            if (auto hunk = parseHunkHeader(line)) {
                oldCounter = hunk->oldStart;
                newCounter = hunk->newStart;
                oldDue = hunk->oldCount;
                newDue = hunk->newCount;
                open = std::move(*hunk);
            } else if (strict) {
                return std::unexpected(
                    DiffParseError{DiffParseError::Case::malformedHunkHeader, lineNumber, std::string(line)});
            } else {
                result.warnings.push_back({lineNumber, std::string(line)});
            }
        } else if (!open || line.empty()) {
            // Skips text outside a hunk and the empty piece after the final line break, which
            // would otherwise be taken for a context line.
            continue;
        } else if (line.front() == '+' && !line.starts_with("+++")) {
            open->lines.push_back(
                {UnifiedDiffLine::Kind::addition, std::string(line.substr(1)), std::nullopt, newCounter});
            newCounter = advanced(newCounter);
            // Held at 0 when a hunk runs longer than its header said; the extra lines are still
            // kept.
            newDue = newDue > 0 ? newDue - 1 : 0;
        } else if (line.front() == '-' && !line.starts_with("---")) {
            open->lines.push_back(
                {UnifiedDiffLine::Kind::deletion, std::string(line.substr(1)), oldCounter, std::nullopt});
            oldCounter = advanced(oldCounter);
            oldDue = oldDue > 0 ? oldDue - 1 : 0;
        } else {
            // A marked context line loses its space; an unmarked one (and "---"
            // or "+++" lines that were not headers) is kept whole.
            const std::string_view text = line.front() == ' ' ? line.substr(1) : line;
            // A context line exists on both sides, so it carries both numbers and moves both
            // counters.
            open->lines.push_back({UnifiedDiffLine::Kind::context, std::string(text), oldCounter, newCounter});
            oldCounter = advanced(oldCounter);
            newCounter = advanced(newCounter);
            oldDue = oldDue > 0 ? oldDue - 1 : 0;
            newDue = newDue > 0 ? newDue - 1 : 0;
        }
    }
    closeHunk();

    file.path = explicitNewPath ? *explicitNewPath : fallbackNewPath.value_or(patch.path);
    // The old path is that of "rename from", else the record's own, else that of the "--- " line.
    file.oldPath = explicitOldPath ? explicitOldPath : fallbackOldPath;
    // Content that is not valid base64 is measured by its own length; empty content leaves the
    // size unset here.
    if (patch.binaryContent && !patch.binaryContent->empty())
        file.binarySizeBytes =
            base64DecodedLength(*patch.binaryContent).value_or(static_cast<std::int64_t>(patch.binaryContent->size()));
    file.partialParse = !result.warnings.empty();
    return result;
}

} // namespace Quenlark
