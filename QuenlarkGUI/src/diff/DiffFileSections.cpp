/*
 * Splits a diff into file sections in one pass over its lines. The pass carries a running state:
 * the current name and status, the lines collected so far, the next line number on each side and
 * the lines still due in the hunk. A "diff " line closes the section before it and the end of the
 * text closes the last one. The order of the prefix tests matters, because "---" and "+++" can
 * begin either a file header or a changed line, and the due counts decide which.
 */
#include "diff/DiffFileSections.h"

#include <charconv>
#include <functional>

namespace Quenlark {

namespace {

// substr() stops at the end of the text, so a text shorter than the prefix compares unequal and is
// never read past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lines as the unified-diff parser cuts them: CR LF and lone CR end a line
// like LF, and empty pieces are kept.
std::vector<std::string_view> splitDiffLines(std::string_view text, std::string &normalised) {
    // The returned views point into `normalised`, so the caller must keep that string alive and
    // unchanged while using them. "a\r\nb\r" becomes "a\nb\n" and gives "a", "b" and an empty last
    // piece.
    normalised.clear();
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised.push_back('\n');
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line after
            // each real one.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normalised.push_back(text[i]);
        }
    }
    std::vector<std::string_view> lines;
    std::string_view rest(normalised);
    for (;;) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(rest);
            break;
        }
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return lines;
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

// The start of a hunk header piece ("-12,5" or "+14"): the magnitude of its
// first comma-separated part, 0 when that part does not read. The most
// negative value, whose magnitude does not fit, reads as the largest.
std::int64_t hunkStart(std::string_view piece) {
    std::string_view part;
    // Finds the first part that is not empty, so ",7" reads as 7.
    while (!piece.empty()) {
        const auto comma = piece.find(',');
        const std::string_view candidate = piece.substr(0, comma);
        if (!candidate.empty()) {
            part = candidate;
            break;
        }
        if (comma == std::string_view::npos)
            break;
        piece.remove_prefix(comma + 1);
    }
    if (part.empty())
        return 0;
    bool negative = false;
    if (part.front() == '+' || part.front() == '-') {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty() || part.front() == '+' || part.front() == '-')
        return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits: "12x" gives 0, not 12.
    if (error != std::errc() || end != part.data() + part.size())
        return 0;
    constexpr std::uint64_t largest = std::uint64_t(INT64_MAX);
    // A minus sign allows one more than INT64_MAX. "-9223372036854775808" therefore passes and is
    // cut to INT64_MAX below, while the same digits after "+" give 0.
    if (value > largest + (negative ? 1 : 0))
        return 0;
    return value > largest ? INT64_MAX : std::int64_t(value);
}

// The line count of a hunk header piece ("-12,5" gives 5), 1 without one.
std::int64_t hunkCount(std::string_view piece) {
    const auto comma = piece.find(',');
    if (comma == std::string_view::npos)
        return 1;
    // A count of 0 is kept, as in "-0,0" for a side without lines. A part that does not read in
    // full or is negative, such as "5x", falls back to 1.
    std::int64_t value = 0;
    const std::string_view part = piece.substr(comma + 1);
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value >= 0 ? value : 1;
}

// A counter that has reached the largest value stays there.
std::int64_t next(std::int64_t counter) { return counter == INT64_MAX ? counter : counter + 1; }

} // namespace

// These names are written into DiffLine::id(), so changing one changes the ids.
const char *diffLineKindName(DiffLine::Kind kind) {
    switch (kind) {
    case DiffLine::Kind::context: return "context";
    case DiffLine::Kind::addition: return "addition";
    case DiffLine::Kind::deletion: return "deletion";
    case DiffLine::Kind::hunk: return "hunk";
    case DiffLine::Kind::fileHeader: return "fileHeader";
    }
    return "context";
}

// std::hash promises equal results only within one run of the program, so ids must not be stored.
// Lines equal in numbers, kind and text share an id; hunk lines carry no numbers, so repeated
// identical headers do too.
std::string DiffLine::id() const {
    const auto hash = static_cast<std::int64_t>(std::hash<std::string>{}(text));
    return std::to_string(oldLineNum.value_or(0)) + ":" + std::to_string(newLineNum.value_or(0)) + ":" +
           diffLineKindName(kind) + ":" + std::to_string(hash);
}

int DiffFileSection::additions() const {
    int count = 0;
    for (const auto &line : lines)
        count += line.kind == DiffLine::Kind::addition ? 1 : 0;
    return count;
}

int DiffFileSection::deletions() const {
    int count = 0;
    for (const auto &line : lines)
        count += line.kind == DiffLine::Kind::deletion ? 1 : 0;
    return count;
}

const char *diffFileStatusRawValue(DiffFileSection::FileStatus status) {
    switch (status) {
    case DiffFileSection::FileStatus::modified: return "M";
    case DiffFileSection::FileStatus::added: return "A";
    case DiffFileSection::FileStatus::deleted: return "D";
    case DiffFileSection::FileStatus::renamed: return "R";
    case DiffFileSection::FileStatus::unknown: return "?";
    }
    return "?";
}

std::optional<DiffFileSection::FileStatus> diffFileStatusFromRawValue(std::string_view raw) {
    using S = DiffFileSection::FileStatus;
    // Searches through the forward mapping, so both directions agree. A new status must be added
    // to this list as well, or its letter will not read back.
    for (S status : {S::modified, S::added, S::deleted, S::renamed, S::unknown})
        if (raw == diffFileStatusRawValue(status))
            return status;
    return std::nullopt;
}

std::vector<DiffFileSection> buildDiffFileSections(std::string_view diffText) {
    using S = DiffFileSection::FileStatus;
    using K = DiffLine::Kind;
    std::vector<DiffFileSection> sections;
    // Empty or whitespace-only text gives no section at all, not one named "unknown".
    if (isBlank(diffText))
        return sections;

    std::string normalised;
    const auto lines = splitDiffLines(diffText, normalised);
    std::string name;
    S status = S::modified;
    std::vector<DiffLine> current;
    std::int64_t oldCounter = 0;
    std::int64_t newCounter = 0;
    // Lines the last hunk header still expects on each side: while some are
    // due, a "---" ("+++") line is a removed (added) line, not a file header.
    std::int64_t oldDue = 0;
    std::int64_t newDue = 0;

    const auto close = [&] {
        // Nothing has been gathered before the first "diff " line, so no empty section is made
        // there. A file with a name but no lines, such as a pure rename, still gets its section.
        if (name.empty() && current.empty())
            return;
        const std::string fileName = name.empty() ? std::string("unknown") : name;
        sections.push_back(
            {std::string(diffFileStatusRawValue(status)) + ":" + fileName, fileName, status, std::move(current)});
        // A moved-from vector has no specified content; clearing it makes it empty for the next
        // file.
        current.clear();
    };

    const auto removed = [&](std::string_view line) {
        // Stores the text without its marker and takes the number before stepping it. Only the old
        // side moves, so the new number stays absent.
        current.push_back({K::deletion, std::string(line.substr(1)), oldCounter, std::nullopt});
        oldCounter = next(oldCounter);
        // Held at 0, so lines beyond the announced count do not drive it negative.
        oldDue = oldDue > 0 ? oldDue - 1 : 0;
    };
    const auto added = [&](std::string_view line) {
        current.push_back({K::addition, std::string(line.substr(1)), std::nullopt, newCounter});
        newCounter = next(newCounter);
        newDue = newDue > 0 ? newDue - 1 : 0;
    };

    for (const std::string_view line : lines) {
        // After "@@ -3,2 +3,1 @@" two old lines are due, so "--- note" is the removed line "--
        // note". Tested later, it would be taken for a file header and lost from the section.
        if (oldDue > 0 && startsWith(line, "---")) {
            removed(line);
        } else if (newDue > 0 && startsWith(line, "+++")) {
            added(line);
        } else if (startsWith(line, "diff --git ") || startsWith(line, "diff ")) {
            // Has to run before name and status are overwritten, as they still describe the
            // previous file.
            close();
            // A hunk cut short may leave lines due; left standing, they would make the next file's
            // "--- " header a removed line.
            oldDue = 0;
            newDue = 0;
            // "diff --git a/src/x.cpp b/src/x.cpp" gives "src/x.cpp". Without " b/" the name is
            // whatever follows the first 11 characters, the length of "diff --git ".
            if (const auto b = line.rfind(" b/"); b != std::string_view::npos)
                name = std::string(line.substr(b + 3));
            else
                name = line.size() > 11 ? std::string(line.substr(11)) : std::string();
            status = S::modified;
        } else if (startsWith(line, "--- ")) {
            if (line.find("/dev/null") != std::string_view::npos)
                status = S::added;
        } else if (startsWith(line, "+++ ")) {
            // A deleted file has no new path, so the name from the "diff " line stays. Otherwise
            // "+++ b/src/x.cpp" supplies "src/x.cpp", which also names a diff that has no "diff "
            // line.
            if (line.find("/dev/null") != std::string_view::npos)
                status = S::deleted;
            else if (status != S::added && startsWith(line, "+++ b/"))
                name = std::string(line.substr(6));
        } else if (startsWith(line, "rename ") || startsWith(line, "similarity ") || startsWith(line, "index ") ||
                   startsWith(line, "old mode") || startsWith(line, "new mode") || startsWith(line, "new file") ||
                   startsWith(line, "deleted file")) {
            // Three of these prefixes change the status; the others are matched only to keep them
            // out of the collected lines.
            if (startsWith(line, "new file"))
                status = S::added;
            if (startsWith(line, "deleted file"))
                status = S::deleted;
            if (startsWith(line, "rename from"))
                status = S::renamed;
        } else if (startsWith(line, "@@")) {
            std::vector<std::string_view> pieces;
            std::string_view rest = line;
            for (;;) {
                const auto space = rest.find(' ');
                pieces.push_back(rest.substr(0, space));
                if (space == std::string_view::npos)
                    break;
                rest.remove_prefix(space + 1);
            }
            // "@@ -12,5 +14 @@" sets the old side to start at 12 with 5 lines due and the new side
            // to start at 14 with 1 due. A header with fewer pieces leaves the counters as they
            // were but is still recorded.
            if (pieces.size() >= 3) {
                oldCounter = hunkStart(pieces[1]);
                newCounter = hunkStart(pieces[2]);
                oldDue = hunkCount(pieces[1]);
                newDue = hunkCount(pieces[2]);
            }
            current.push_back({K::hunk, std::string(line), std::nullopt, std::nullopt});
        } else if (startsWith(line, "+")) {
            added(line);
        } else if (startsWith(line, "-")) {
            removed(line);
        } else if (startsWith(line, " ")) {
            // A context line exists on both sides, so it takes both numbers and advances both
            // counters and due counts.
            current.push_back({K::context, std::string(line.substr(1)), oldCounter, newCounter});
            oldCounter = next(oldCounter);
            newCounter = next(newCounter);
            oldDue = oldDue > 0 ? oldDue - 1 : 0;
            newDue = newDue > 0 ? newDue - 1 : 0;
        } else if (startsWith(line, "\\")) {
            // "\ No newline at end of file"
        } else if (sections.empty() && current.empty()) {
            // Other text is kept only while nothing has been collected: "hello\nworld" gives one
            // section with the single line "hello".
            current.push_back({K::context, std::string(line), std::nullopt, std::nullopt});
        }
    }
    // No "diff " line follows the last file, so its section is added here.
    close();
    return sections;
}

// Only 1 takes the singular; 0 gives "0 files changed".
std::string diffSummaryText(std::size_t fileCount) {
    return std::to_string(fileCount) + (fileCount == 1 ? " file changed" : " files changed");
}

} // namespace Quenlark
