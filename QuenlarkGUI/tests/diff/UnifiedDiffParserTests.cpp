// The unified-diff parser against hand-written cases, against the git-made
// fixtures the stand-in serves, with line endings changed at every line
// boundary and on every prefix of a patch.

#include "diff/UnifiedDiffParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Quenlark;

namespace {

// The defaults are a modified file "x" without an old path, so a different status or an old path
// in a result must come from the diff text.
UnifiedDiffPatch patchOf(std::string diff, UnifiedDiffFileStatus status = UnifiedDiffFileStatus::modified,
                         std::string path = "x", std::optional<std::string> oldPath = std::nullopt) {
    UnifiedDiffPatch patch;
    patch.path = std::move(path);
    patch.oldPath = std::move(oldPath);
    patch.status = status;
    patch.diff = std::move(diff);
    return patch;
}

// Parses leniently. A failure is recorded and an empty file returned, so the caller's checks go on
// without reading a result that isn't there.
UnifiedDiffFile parsed(const UnifiedDiffPatch &patch) {
    auto result = parseUnifiedDiffPatch(patch, false);
    EXPECT_TRUE(result.has_value());
    return result ? result->file : UnifiedDiffFile{};
}

// Reads in binary mode so that the line endings reach the parser unchanged. A missing fixture
// gives an empty string, so a wrong name shows up as an empty diff.
std::string fixture(const std::string &name) {
    std::ifstream in(std::string(QUENLARK_DIFF_FIXTURES) + "/" + name + ".diff", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "kind old/new text" per line of every hunk, for compact comparisons.
std::vector<std::string> lineDump(const UnifiedDiffFile &file) {
    // Lines of successive hunks follow each other with no mark between them. Tests that care about
    // hunk borders check the hunks themselves.
    std::vector<std::string> out;
    for (const auto &hunk : file.hunks)
        for (const auto &line : hunk.lines)
            out.push_back(std::string(unifiedDiffLineKindName(line.kind)) + " " +
                          (line.oldLineNumber ? std::to_string(*line.oldLineNumber) : "-") + "/" +
                          (line.newLineNumber ? std::to_string(*line.newLineNumber) : "-") + " " + line.text);
    return out;
}

} // namespace

TEST(UnifiedDiffParser, EmptyDiffKeepsThePatchsPathStatusAndBinaryTest) {
    const auto file = parsed(patchOf("", UnifiedDiffFileStatus::renamed, "b.txt", "a.txt"));
    EXPECT_TRUE(file.hunks.empty());
    EXPECT_EQ(file.path, "b.txt");
    EXPECT_EQ(file.oldPath, "a.txt");
    EXPECT_EQ(file.status, UnifiedDiffFileStatus::renamed);
    EXPECT_FALSE(file.isBinary);
    EXPECT_FALSE(file.partialParse);
    // The id joins both paths when they differ. The last test of this file shows that equal paths
    // give the path alone.
    EXPECT_EQ(file.id(), "a.txt->b.txt");
}

struct HunkCase {
    const char *name;
    std::string diff;
    std::vector<std::string> lines; // lineDump
    // The values expected from the header itself. They are not counted from the lines below it,
    // and a count that is left out is 1.
    std::int64_t oldStart, oldCount, newStart, newCount;
};

TEST(UnifiedDiffParser, HunkHeadersAndLineNumbers) {
    // The counts decide how a line is read. "@@ -3,2 +3,2 @@" still expects lines on both sides,
    // so "----" is a deletion of "---" and "+++a" an addition of "++a". After "@@ -3 +3 @@" the
    // line " x" uses up both counts, so the next "----" is context 4/4 with its whole text. The
    // no-newline marker and an empty line move no counter: in that row "a" is old 1, "b" new 1 and
    // "ctx" 2/2.
    const std::vector<HunkCase> cases = {
        {"new file from zero",
         "@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
         {"addition -/1 a", "addition -/2 b", "addition -/3 c"},
         0,
         0,
         1,
         3},
        {"counts default to one", "@@ -5 +7 @@\n ctx\n", {"context 5/7 ctx"}, 5, 1, 7, 1},
        {"function heading stays in the header",
         "@@ -1,2 +1,2 @@ int main()\n-x\n+y\n keep\n",
         {"deletion 1/- x", "addition -/1 y", "context 2/2 keep"},
         1,
         2,
         1,
         2},
        {"no newline marker and empty lines move nothing",
         "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n\n+b\n ctx\n",
         {"deletion 1/- a", "addition -/1 b", "context 2/2 ctx"},
         1,
         2,
         1,
         2},
        {"---- and +++a while the header expects lines are a deletion and an addition",
         "@@ -3,2 +3,2 @@\n----\n+++a\n",
         {"deletion 3/- ---", "addition -/3 ++a"},
         3,
         2,
         3,
         2},
        {"a removed \"-- comment\" line is a deletion, not an old-path header",
         "@@ -1,2 +1,1 @@\n--- comment\n keep\n",
         {"deletion 1/- -- comment", "context 2/1 keep"},
         1,
         2,
         1,
         1},
        {"once the counts are spent, four hyphens are whole-line context again",
         "@@ -3 +3 @@\n x\n----\n",
         {"context 3/3 x", "context 4/4 ----"},
         3,
         1,
         3,
         1},
        {"an unmarked line is context with its whole text", "@@ -1 +1 @@\nplain\n", {"context 1/1 plain"}, 1, 1, 1, 1},
        {"an overflowing count counts as one", "@@ -2,99999999999999999999 +2 @@\n x\n", {"context 2/2 x"}, 2, 1, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = parsed(patchOf(c.diff));
        ASSERT_EQ(file.hunks.size(), 1u);
        const auto &hunk = file.hunks[0];
        EXPECT_EQ(lineDump(file), c.lines);
        EXPECT_EQ(hunk.oldStart, c.oldStart);
        EXPECT_EQ(hunk.oldCount, c.oldCount);
        EXPECT_EQ(hunk.newStart, c.newStart);
        EXPECT_EQ(hunk.newCount, c.newCount);
        // The header is kept word for word, heading included. Each text in the table has to begin
        // with its hunk header for this comparison to work.
        EXPECT_EQ(hunk.header, c.diff.substr(0, c.diff.find('\n')));
        EXPECT_FALSE(file.partialParse);
    }
}

TEST(UnifiedDiffParser, MalformedHeadersWarnOrFail) {
    // Line 12 holds a header whose old start is a letter; the lines under it
    // are dropped up to the next good header.
    std::string diff = "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n";
    for (int i = 0; i < 6; ++i)
        diff += " pad\n";
    diff += "@@ -x,1 +1 @@\n-dropped\n@@ -20 +20 @@\n kept\n";
    const auto lenient = parseUnifiedDiffPatch(patchOf(diff), false);
    ASSERT_TRUE(lenient);
    ASSERT_EQ(lenient->warnings.size(), 1u);
    // A lenient parse reports the bad header once, with its line number and text, and marks the
    // file as partly parsed. The line "-dropped" belongs to no hunk, so two hunks remain.
    EXPECT_EQ(lenient->warnings[0], (UnifiedDiffParseWarning{12, "@@ -x,1 +1 @@"}));
    EXPECT_TRUE(lenient->file.partialParse);
    ASSERT_EQ(lenient->file.hunks.size(), 2u);
    EXPECT_EQ(lineDump(lenient->file).back(), "context 20/20 kept");

    // The strict parse of the same text returns no file, only an error with the same line and
    // header as the warning.
    const auto strict = parseUnifiedDiffPatch(patchOf(diff), true);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().line, 12);
    EXPECT_EQ(strict.error().header, "@@ -x,1 +1 @@");

    // In order: a start too large for the number type, a comma without a count, no closing "@@", a
    // digit that isn't ASCII, and no ranges at all. A start that overflows is an error, while a
    // count that overflows is read as 1 in the table above.
    for (const char *header : {"@@ -99999999999999999999 +1 @@", "@@ -1, +1 @@", "@@ -1 +1", "@@ -١ +1 @@", "@@"}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(parseUnifiedDiffPatch(patchOf(std::string(header) + "\n"), true));
    }
}

// One row of the table: the patch as handed in, then what the parsed file must hold. binarySize
// stays empty both for text and for binary content of unknown size.
struct HeaderCase {
    const char *name;
    UnifiedDiffPatch patch;
    std::string path;
    std::optional<std::string> oldPath;
    UnifiedDiffFileStatus status;
    bool binary;
    std::optional<std::int64_t> binarySize;
    std::vector<std::string> modeChanges;
};

TEST(UnifiedDiffParser, ExtendedHeadersPathsStatusAndBinary) {
    using S = UnifiedDiffFileStatus;
    // Makes a patch without diff text, so the binary result can come only from binaryContent.
    auto binary = [](std::string content) {
        auto p = patchOf("", S::added, "logo.png");
        p.binaryContent = std::move(content);
        return p;
    };
    // What the patch states and what the text states are combined. An old path in the patch wins
    // over the "---" line, but rename lines and a /dev/null side override the status "modified".
    // For the sizes, eight base64 characters with one padding sign stand for 2 * 3 - 1 = 5 bytes.
    // Content that isn't base64 counts by its own length, 8. In the last row "--- gone" lies
    // inside a hunk that expects an old line, so it sets no old path.
    const std::vector<HeaderCase> cases = {
        {"rename lines",
         patchOf("rename from a.txt\nrename to b.txt\n", S::modified, "b.txt"),
         "b.txt",
         "a.txt",
         S::renamed,
         false,
         std::nullopt,
         {}},
        {"--- and +++ strip a/ and b/", patchOf("--- a/x\n+++ b/x\n"), "x", "x", S::modified, false, std::nullopt, {}},
        {"the patch's old path wins over ---",
         patchOf("--- a/y\n+++ b/x\n", S::modified, "x", "old"),
         "x",
         "old",
         S::modified,
         false,
         std::nullopt,
         {}},
        {"/dev/null old side is an addition",
         patchOf("--- /dev/null\n+++ b/n\n", S::modified, "n"),
         "n",
         std::nullopt,
         S::added,
         false,
         std::nullopt,
         {}},
        {"/dev/null new side is a deletion",
         patchOf("--- a/d\n+++ /dev/null\n", S::modified, "d"),
         "d",
         "d",
         S::deleted,
         false,
         std::nullopt,
         {}},
        {"mode lines kept verbatim",
         patchOf("old mode 100644\nnew mode 100755\n"),
         "x",
         std::nullopt,
         S::modified,
         false,
         std::nullopt,
         {"old mode 100644", "new mode 100755"}},
        {"Binary files line",
         patchOf("Binary files /dev/null and b/i.png differ\n", S::added, "i.png"),
         "i.png",
         std::nullopt,
         S::added,
         true,
         std::nullopt,
         {}},
        {"empty binary content: binary without size",
         binary(""),
         "logo.png",
         std::nullopt,
         S::added,
         true,
         std::nullopt,
         {}},
        {"base64 of five bytes", binary("aGVsbG8="), "logo.png", std::nullopt, S::added, true, 5, {}},
        {"eight characters that are not base64", binary("not*b64!"), "logo.png", std::nullopt, S::added, true, 8, {}},
        {"a deleted line starting with two hyphens is a deletion while the hunk expects one",
         patchOf("@@ -1 +0,0 @@\n--- gone\n", S::modified, "x"),
         "x",
         std::nullopt,
         S::modified,
         false,
         std::nullopt,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = parsed(c.patch);
        EXPECT_EQ(file.path, c.path);
        EXPECT_EQ(file.oldPath, c.oldPath);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.isBinary, c.binary);
        EXPECT_EQ(file.binarySizeBytes, c.binarySize);
        EXPECT_EQ(file.modeChanges, c.modeChanges);
    }
}

TEST(UnifiedDiffParser, GitMadeFixtures) {
    using S = UnifiedDiffFileStatus;
    {
        const auto file = parsed(patchOf(fixture("deleted-file"), UnifiedDiffFileStatus::deleted, "docs/legacy.md"));
        EXPECT_EQ(file.status, S::deleted);
        EXPECT_EQ(file.path, "docs/legacy.md");
        EXPECT_EQ(file.deletionCount(), 4);
        EXPECT_EQ(file.additionCount(), 0);
        // An empty line of the file is a lone "-" in the diff. It counts as a line and moves the
        // old number, unlike a diff line with no characters at all.
        EXPECT_EQ(lineDump(file)[1], "deletion 2/- "); // the empty line of the file
    }
    {
        const auto file = parsed(patchOf(fixture("mode-change"), UnifiedDiffFileStatus::modified, "scripts/deploy.sh"));
        EXPECT_EQ(file.modeChanges, (std::vector<std::string>{"old mode 100644", "new mode 100755"}));
        EXPECT_EQ(file.additionCount(), 1);
        EXPECT_EQ(file.deletionCount(), 1);
    }
    {
        const auto file = parsed(patchOf(fixture("long-file"), UnifiedDiffFileStatus::modified, "data/scores.csv"));
        EXPECT_EQ(file.hunks.size(), 231u);
        EXPECT_GT(file.totalLineCount(), 2000);
        EXPECT_EQ(file.additionCount(), file.deletionCount());
        // Every hunk's lines agree with the counts of its header.
        for (const auto &hunk : file.hunks) {
            // A comparison adds 0 or 1, so context counts on both sides, a deletion only as old
            // and an addition only as new.
            std::int64_t oldLines = 0, newLines = 0;
            for (const auto &line : hunk.lines) {
                oldLines += line.kind != UnifiedDiffLine::Kind::addition;
                newLines += line.kind != UnifiedDiffLine::Kind::deletion;
            }
            EXPECT_EQ(oldLines, hunk.oldCount) << hunk.header;
            EXPECT_EQ(newLines, hunk.newCount) << hunk.header;
        }
    }
}

TEST(UnifiedDiffParser, LineEndingsChangedAtEveryBoundaryGiveTheSameFile) {
    // The added hunk brings an addition and the no-newline marker into the text, so the breaks
    // around these are changed too.
    const std::string diff = fixture("mode-change") + "@@ -9,2 +9,3 @@\n a\n+b\n\\ No newline at end of file\n";
    const auto expected = parsed(patchOf(diff));
    // The search runs over the unchanged diff, and each variant is a fresh copy with one break
    // replaced, so the positions stay valid. A lone CR counts as a break just like CR LF, and no
    // CR may be left in a line or header, or the files would differ.
    for (std::size_t at = diff.find('\n'); at != std::string::npos; at = diff.find('\n', at + 1)) {
        for (const char *ending : {"\r\n", "\r"}) {
            std::string variant = diff;
            variant.replace(at, 1, ending);
            EXPECT_EQ(parsed(patchOf(variant)), expected) << "at byte " << at;
        }
    }
}

TEST(UnifiedDiffParser, EveryPrefixParsesWithoutFailureAndNeverInventsLines) {
    const std::string diff = fixture("deleted-file") + fixture("mode-change");
    const auto full = parsed(patchOf(diff));
    // Both ends are included: the empty text and the complete one. A cut inside a hunk header
    // leaves a malformed line, which a lenient parse must survive. A cut line may be shorter than
    // in the full text but must not add a line or a hunk.
    for (std::size_t length = 0; length <= diff.size(); ++length) {
        const auto result = parseUnifiedDiffPatch(patchOf(diff.substr(0, length)), false);
        ASSERT_TRUE(result) << length;
        EXPECT_LE(result->file.totalLineCount(), full.totalLineCount()) << length;
        EXPECT_LE(result->file.hunks.size(), full.hunks.size()) << length;
    }
}

TEST(UnifiedDiffParser, IdsAndStatusTexts) {
    UnifiedDiffHunk hunk{1, 2, 3, 4, "@@ -1,2 +3,4 @@", {}};
    // Same numbers and header but one line more. The equal ids show that the lines of a hunk don't
    // enter its id.
    const auto copy = UnifiedDiffHunk{1, 2, 3, 4, "@@ -1,2 +3,4 @@", {{UnifiedDiffLine::Kind::context, "x", 1, 3}}};
    EXPECT_EQ(hunk.id(), copy.id());
    EXPECT_TRUE(hunk.id().starts_with("1,2->3,4:"));
    const UnifiedDiffLine line{UnifiedDiffLine::Kind::addition, "x", std::nullopt, 3};
    EXPECT_TRUE(line.id().starts_with("-1:3:addition:"));
    // Goes from letter to status and back. The optional is read without a check, so the list may
    // hold only letters the parser knows.
    for (const char *raw : {"A", "M", "D", "R", "?"})
        EXPECT_EQ(unifiedDiffFileStatusRawValue(*unifiedDiffFileStatusFromRawValue(raw)), raw);
    EXPECT_FALSE(unifiedDiffFileStatusFromRawValue("a"));
    UnifiedDiffFile same;
    same.path = "p";
    same.oldPath = "p";
    EXPECT_EQ(same.id(), "p");
}
