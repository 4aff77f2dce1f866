// The multi-file diff splitter: a table of cases, and a corpus made in the
// test by real `git diff` (rename, binary, mode change, new and deleted files,
// CRLF, a removed "-- comment" line) and GNU `diff -u`, whose files, statuses,
// counts and line numbers must be the ones the tools themselves report.

#include "diff/DiffFileSections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace Quenlark;
namespace fs = std::filesystem;

namespace {

// "kind old/new text" per line, "-" for an absent number.
std::vector<std::string> dump(const DiffFileSection &section) {
    // An absent number prints as "-" and a zero as "0", so the two can be told apart in the
    // expected lists. A hunk line has no numbers and prints "-/-".
    std::vector<std::string> out;
    for (const auto &line : section.lines)
        out.push_back(std::string(diffLineKindName(line.kind)) + " " +
                      (line.oldLineNum ? std::to_string(*line.oldLineNum) : "-") + "/" +
                      (line.newLineNum ? std::to_string(*line.newLineNum) : "-") + " " + line.text);
    return out;
}

// Keeps order and duplicates, so comparing the result also checks how many sections there are. An
// id is the status letter, a colon and the name, such as "R:y".
std::vector<std::string> ids(const std::vector<DiffFileSection> &sections) {
    std::vector<std::string> out;
    for (const auto &section : sections)
        out.push_back(section.id);
    return out;
}

} // namespace

TEST(DiffFileSections, SplitsByLinePrefixes) {
    // One row of the table. ids covers all sections of the text, while the lines are compared for
    // the first section alone.
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> ids;
        std::vector<std::string> firstLines; // of the first section
    };
    // How the numbers arise: "@@ -12,5 +14,6 @@" sets the counters to 12 and 14, and a context
    // line takes both and moves both on. A deletion uses the old counter and an addition the new
    // one. In the short hunk row " a" is 3/4, "@@ x" has no starts to read, and " b" goes on with
    // 4/5. In "diff -u old new" the first 11 characters are "diff -u old", which leaves " new"
    // with its space. In the overflow row the old counter goes from 0 to 1, while the new one
    // stays at the largest value and doesn't wrap.
    const std::vector<Case> cases = {
        {"empty", "", {}, {}},
        {"blanks and line breaks only", " \n\t\r\n ", {}, {}},
        {"one word without markers", "nothing", {"M:unknown"}, {"context -/- nothing"}},
        {"two files in order",
         "diff --git a/a.c b/a.c\n@@ -1 +1 @@\n-x\n+y\ndiff --git a/b.c b/b.c\n@@ -4,2 +4,2 @@\n k\n+z\n",
         {"M:a.c", "M:b.c"},
         {"hunk -/- @@ -1 +1 @@", "deletion 1/- x", "addition -/1 y"}},
        {"a binary first block keeps its marker line",
         "diff --git a/bin.png b/bin.png\nBinary files a/bin.png and b/bin.png differ\n",
         {"M:bin.png"},
         {"context -/- Binary files a/bin.png and b/bin.png differ"}},
        {"a binary later block has no lines",
         "diff --git a/a b/a\n@@ -1 +1 @@\n-x\n+y\ndiff --git a/bin.png b/bin.png\nBinary files a and b differ\n",
         {"M:a", "M:bin.png"},
         {"hunk -/- @@ -1 +1 @@", "deletion 1/- x", "addition -/1 y"}},
        {"new file: --- /dev/null sets A, +++ b/ keeps the diff line's name",
         "diff --git a/n.txt b/n.txt\n--- /dev/null\n+++ b/other.txt\n@@ -0,0 +1 @@\n+hi\n",
         {"A:n.txt"},
         {"hunk -/- @@ -0,0 +1 @@", "addition -/1 hi"}},
        {"deleted file",
         "diff --git a/d b/d\n--- a/d\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n",
         {"D:d"},
         {"hunk -/- @@ -1 +0,0 @@", "deletion 1/- x"}},
        // The text's last, empty line is the first section's only line (row 10).
        {"rename from sets R", "diff --git a/x b/y\nrename from x\nrename to y\n", {"R:y"}, {"context -/- "}},
        {"rename to alone changes nothing", "diff --git a/x b/y\nrename to y\n", {"M:y"}, {"context -/- "}},
        {"the name follows the last \" b/\"", "diff --git a/a b/c b/d\n", {"M:d"}, {"context -/- "}},
        {"a plain diff line without b/ loses its first 11 characters",
         "diff -u old new\n",
         {"M: new"},
         {"context -/- "}},
        {"hunk starts set the counters",
         "diff --git a/f b/f\n@@ -12,5 +14,6 @@ fn\n ctx\n",
         {"M:f"},
         {"hunk -/- @@ -12,5 +14,6 @@ fn", "context 12/14 ctx"}},
        {"a short hunk line keeps the counters",
         "diff --git a/f b/f\n@@ -3 +4 @@\n a\n@@ x\n b\n",
         {"M:f"},
         {"hunk -/- @@ -3 +4 @@", "context 3/4 a", "hunk -/- @@ x", "context 4/5 b"}},
        {"lines before the first hunk count from zero", "diff --git a/f b/f\n x\n", {"M:f"}, {"context 0/0 x"}},
        {"a removed \"-- comment\" line inside a hunk is a deletion",
         "diff --git a/s.sql b/s.sql\n--- a/s.sql\n+++ b/s.sql\n@@ -1,2 +1,1 @@\n--- comment\n keep\n",
         {"M:s.sql"},
         {"hunk -/- @@ -1,2 +1,1 @@", "deletion 1/- -- comment", "context 2/1 keep"}},
        {"an added \"++ x\" line inside a hunk is an addition",
         "diff --git a/s b/s\n@@ -0,0 +1 @@\n+++ x\n",
         {"M:s"},
         {"hunk -/- @@ -0,0 +1 @@", "addition -/1 ++ x"}},
        {"CR LF splits like LF",
         "diff --git a/w b/w\r\n@@ -1 +1 @@\r\n-a\r\n+b\r\n",
         {"M:w"},
         {"hunk -/- @@ -1 +1 @@", "deletion 1/- a", "addition -/1 b"}},
        {"no-newline marker is dropped",
         "diff --git a/w b/w\n@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n",
         {"M:w"},
         {"hunk -/- @@ -1 +1 @@", "deletion 1/- a", "addition -/1 b"}},
        {"two cards with the same status and name share the id",
         "diff --git a/a b/a\ndiff --git a/a b/a\n",
         {"M:a", "M:a"},
         {}},
        {"an overflowing start reads as 0, the most negative one as the largest",
         "diff --git a/f b/f\n@@ -99999999999999999999 -9223372036854775808 @@\n x\n x\n",
         {"M:f"},
         {"hunk -/- @@ -99999999999999999999 -9223372036854775808 @@", "context 0/9223372036854775807 x",
          "context 1/9223372036854775807 x"}},
        {"two signs do not read",
         "diff --git a/f b/f\n@@ -3 +-4 @@\n x\n",
         {"M:f"},
         {"hunk -/- @@ -3 +-4 @@", "context 3/0 x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = buildDiffFileSections(c.text);
        EXPECT_EQ(ids(sections), c.ids);
        // The first two rows give no sections, so there is no first one to compare.
        if (!sections.empty()) {
            EXPECT_EQ(dump(sections[0]), c.firstLines);
        }
    }
}

TEST(DiffFileSections, StatusesIdsAndSummary) {
    EXPECT_EQ(diffFileStatusFromRawValue("R"), DiffFileSection::FileStatus::renamed);
    EXPECT_EQ(diffFileStatusFromRawValue("?"), DiffFileSection::FileStatus::unknown);
    // The letters are case-sensitive, and an unknown one gives no status. "?" is itself a known
    // letter.
    EXPECT_EQ(diffFileStatusFromRawValue("r"), std::nullopt);
    EXPECT_EQ(diffSummaryText(1), "1 file changed");
    EXPECT_EQ(diffSummaryText(2), "2 files changed");
    const DiffLine line{DiffLine::Kind::hunk, "@@", std::nullopt, std::nullopt};
    // rfind with position 0 is a test for a prefix. The absent numbers of a hunk line count as 0
    // in the id. What follows the kind is left open here, but the next check requires equal lines
    // to have equal ids.
    EXPECT_EQ(line.id().rfind("0:0:hunk:", 0), 0u);
    EXPECT_EQ(line.id(), (DiffLine{DiffLine::Kind::hunk, "@@", std::nullopt, std::nullopt}.id()));
    const auto sections = buildDiffFileSections("diff --git a/a b/a\n@@ -1,2 +1,3 @@\n-x\n+y\n+z\n k\n");
    ASSERT_EQ(sections.size(), 1u);
    // The hunk line and the context line count for neither side.
    EXPECT_EQ(sections[0].additions(), 2);
    EXPECT_EQ(sections[0].deletions(), 1);
}

// A git repository in a temporary directory, driven by real git.
class GitCorpus : public ::testing::Test {
protected:
    // mkdtemp writes the chosen name into its argument, so it gets the string's own buffer. The
    // name and address are set in this repository so that commits work on a machine without a git
    // identity. With autocrlf off, git stores the CR bytes of crlf.txt as written.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenlark-diff-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        git("init -q");
        git("config user.email t@example.com");
        git("config user.name T");
        git("config core.autocrlf false");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs a shell command inside the test folder and returns what it printed. The quotes keep a
    // folder path with spaces in one piece. The exit status is not looked at, which suits diff, as
    // it exits with 1 when files differ. A command that fails therefore shows itself only through
    // its output.
    std::string run(const std::string &command) const {
        const std::string full = "cd '" + m_dir.string() + "' && " + command + " 2>/dev/null";
        std::string out;
        if (FILE *pipe = ::popen(full.c_str(), "r")) {
            char buffer[4096];
            // Appends by length, so zero bytes in the output are kept. A read of 0 bytes, at the
            // end or on an error, ends the loop.
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    std::string git(const std::string &arguments) const { return run("git " + arguments); }
    // Makes missing folders first, so a name such as "l/x.txt" works without preparation.
    void write(const std::string &name, const std::string &text) const {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }

    fs::path m_dir;
};

TEST_F(GitCorpus, FilesStatusesCountsAndNumbersAsGitReportsThem) {
    std::string longText;
    for (int i = 1; i <= 40; ++i)
        longText += "line " + std::to_string(i) + "\n";
    write("keep.txt", longText);
    write("notes.md", "# Notes\n\nThe workbench runs workflows.\nEach run keeps its frames.\nMore text here.\n");
    write("gone.py", "import json\nprint(1)\n");
    write("run.sh", "echo hi\n");
    write("schema.sql", "CREATE TABLE t (\n-- the old column\n  a TEXT,\n  b TEXT\n);\n");
    write("crlf.txt", "one\r\ntwo\r\nthree\r\n");
    git("add -A");
    git("commit -qm base");

    std::string changed = longText;
    changed.replace(changed.find("line 20\n"), 8, "line twenty\n");
    write("keep.txt", changed);
    // Moved without an edit, so the diff has rename lines and no hunk, and both counts are 0.
    git("mv notes.md design.md");
    fs::remove(m_dir / "gone.py");
    // Only the mode changes here, which gives a section without additions or deletions.
    fs::permissions(m_dir / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    // Drops the line "-- the old column". With the diff's own minus in front it reads "--- the old
    // column", the same shape as an old-path header.
    write("schema.sql", "CREATE TABLE t (\n  a TEXT,\n  b TEXT\n);\n");
    write("crlf.txt", "one\r\n2\r\nthree\r\n");
    write("new.txt", "fresh\n");
    // An array of characters and not a string, so sizeof is the seven bytes without a terminator.
    // The zero byte makes git treat the file as binary.
    const char bytes[] = {'\x89', 'P', 'N', 'G', '\0', '\x01', '\x02'};
    std::ofstream(m_dir / "logo.png", std::ios::binary).write(bytes, sizeof bytes);
    git("add -A");

    // The same --cached and -M go to the three diff commands, so that the text, the statuses and
    // the counts describe the same staged change with the same renames.
    const std::string diff = git("diff --cached -M --binary");
    const auto sections = buildDiffFileSections(diff);

    // What git itself reports: names with status letters, and numstat counts.
    std::map<std::string, std::string> statusByName;
    std::istringstream nameStatus(git("diff --cached -M --name-status"));
    for (std::string line; std::getline(nameStatus, line);) {
        std::istringstream fields(line);
        std::string status, first, second;
        // A rename has three fields, such as R100, the old name and the new name. The new name
        // becomes the key, as sections go by it, and the status is cut to its first letter.
        // Splitting at white space works as long as no test file has a space in its name.
        fields >> status >> first >> second;
        statusByName[second.empty() ? first : second] = status.substr(0, 1);
    }
    std::map<std::string, std::pair<int, int>> counts;
    std::istringstream numstat(git("diff --cached -M --numstat"));
    for (std::string line; std::getline(numstat, line);) {
        std::istringstream fields(line);
        std::string added, removed, name;
        fields >> added >> removed;
        // Takes the rest of the line, because a rename is printed as "notes.md => design.md" with
        // spaces. Renamed files should stay in the top folder: for names that share a folder git
        // prints "dir/{a => b}", which the cut below would not turn into a path.
        std::getline(fields >> std::ws, name);
        if (const auto arrow = name.find(" => "); arrow != std::string::npos)
            name = name.substr(arrow + 4);
        // numstat prints "-" for a binary file, and std::stoi would throw on it.
        counts[name] = {added == "-" ? 0 : std::stoi(added), removed == "-" ? 0 : std::stoi(removed)};
    }

    std::map<std::string, std::string> seen;
    for (const auto &section : sections) {
        SCOPED_TRACE(section.fileName);
        seen[section.fileName] = diffFileStatusRawValue(section.status);
        // Without this check operator[] would add a missing name with counts of 0/0, and a section
        // without changes would pass unnoticed.
        ASSERT_TRUE(counts.contains(section.fileName));
        EXPECT_EQ(section.additions(), counts[section.fileName].first);
        EXPECT_EQ(section.deletions(), counts[section.fileName].second);
    }
    // git's "T"/"M" for the mode change and modifications are our "M".
    for (auto &[name, status] : statusByName)
        if (status == "T")
            status = "M";
    // Comparing the whole maps finds a file that has no section as well as a section git doesn't
    // report.
    EXPECT_EQ(seen, statusByName);

    // Line numbers: the changed line of the long file is old 20 and new 20,
    // and the removed comment keeps the file's name and counts as old line 2.
    for (const auto &section : sections) {
        if (section.fileName == "keep.txt") {
            const auto lines = dump(section);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "deletion 20/- line 20"), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "addition -/20 line twenty"), lines.end());
        }
        if (section.fileName == "schema.sql") {
            // Index 0 is the hunk line, 1 the context line "CREATE TABLE t (" and 2 the removed
            // comment.
            EXPECT_EQ(dump(section)[2], "deletion 2/- -- the old column");
        }
        if (section.fileName == "crlf.txt") {
            const auto lines = dump(section);
            // The CR of the file is part of the line break here and not of the text.
            EXPECT_NE(std::find(lines.begin(), lines.end(), "deletion 2/- two"), lines.end());
        }
    }
}

TEST_F(GitCorpus, GnuDiffUnifiedOutput) {
    write("old.txt", "a\nb\nc\nd\n");
    write("new.txt", "a\nB\nc\nd\ne\n");
    const auto sections = buildDiffFileSections(run("diff -u old.txt new.txt"));
    ASSERT_EQ(sections.size(), 1u);
    // Plain diff -u output begins with "--- old.txt" and has no "diff " line, so there is nothing
    // to take the name from.
    EXPECT_EQ(sections[0].fileName, "unknown");
    EXPECT_EQ(sections[0].additions(), 2);
    EXPECT_EQ(sections[0].deletions(), 1);
    const auto lines = dump(sections[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "deletion 2/- b"), lines.end());
    // The added last line is number 5 in the new file, though the old file has only four lines.
    // The new counter runs on its own.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "addition -/5 e"), lines.end());

    // `diff -ru` starts each file with a "diff " line: one card per file,
    // named by the line less its first 11 characters.
    fs::create_directories(m_dir / "l");
    fs::create_directories(m_dir / "r");
    write("l/x.txt", "1\n2\n");
    write("r/x.txt", "1\n3\n");
    write("l/y.txt", "q\n");
    write("r/y.txt", "w\n");
    const auto tree = buildDiffFileSections(run("diff -ru l r"));
    ASSERT_EQ(tree.size(), 2u);
    // From "diff -ru l/x.txt r/x.txt" the cut removes "diff -ru l/", which is 11 characters, and
    // keeps the rest with both paths.
    EXPECT_EQ(tree[0].fileName, "x.txt r/x.txt");
    EXPECT_EQ(tree[1].fileName, "y.txt r/y.txt");
    EXPECT_EQ(tree[0].deletions(), 1);
    EXPECT_EQ(tree[1].additions(), 1);
}
