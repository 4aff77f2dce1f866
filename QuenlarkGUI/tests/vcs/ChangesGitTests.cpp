// The changes screen end to end on a temporary git repository served by the
// `pellory` stand-in's git mode: commits with their branches, a rename commit
// drawn as an "R" card, the working copy's diff, and bookmarks that become
// and stop being git branches.

#include "diff/DiffFileSections.h"
#include "vcs/ChangesViewModel.h"

#include "VcsTestSupport.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

// A git repository in a fresh temporary directory, driven by real git.
struct GitRepository {
    TempDir dir;

    GitRepository() {
        std::filesystem::create_directories(dir / ".quenlark");
        git("init -q -b main");
        git("config user.email ada@example.com");
        git("config user.name Ada");
    }
    std::string git(const std::string &arguments) const {
        const std::string command = "cd '" + dir.path() + "' && git " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE *pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    void write(const std::string &name, const std::string &text) const { gatewaytest::writeFile(dir / name, text); }
};

bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }

} // namespace

TEST(ChangesGit, CommitsBranchesRenamesAndBookmarksOfARealRepository) {
    StandinTools tools;
    GitRepository repo;
    repo.write("notes.md", "# Notes\n\nThe workbench runs workflows.\nEach run keeps its frames.\n");
    repo.git("add -A");
    repo.git("commit -qm 'Add the notes'");
    repo.git("branch feature");
    repo.git("mv notes.md design.md");
    repo.git("commit -qm 'Rename the notes'");
    repo.write("design.md", "# Design\n\nThe workbench runs workflows.\nEach run keeps its frames.\n");

    QuenlarkClient client(repo.dir.path());
    ChangesViewModel model(&client, std::nullopt);
    QCoro::waitFor(model.loadChanges());
    ASSERT_EQ(model.changes().size(), 3u);
    const auto &working = model.changes()[0];
    EXPECT_EQ(working.changeID, "@");
    EXPECT_TRUE(working.isWorkingCopy.value_or(false));
    EXPECT_EQ(changeTitle(model.changes()[1]), QStringLiteral("Rename the notes"));
    EXPECT_EQ(changeBookmarksText(model.changes()[1]), QStringLiteral("main"));
    EXPECT_EQ(changeTitle(model.changes()[2]), QStringLiteral("Add the notes"));
    EXPECT_EQ(changeBookmarksText(model.changes()[2]), QStringLiteral("feature"));
    EXPECT_EQ(changeAuthorText(model.changes()[2]), QStringLiteral("Ada"));

    // The working copy's diff against HEAD.
    ASSERT_EQ(model.selectedChangeID(), "@");
    const auto uncommitted = buildDiffFileSections(model.selectedDiff().toStdString());
    ASSERT_EQ(uncommitted.size(), 1u);
    EXPECT_EQ(uncommitted[0].id, "M:design.md");

    const QString renameID = QString::fromStdString(model.changes()[1].changeID);
    model.selectChange(renameID);
    ASSERT_TRUE(waitUntil([&] { return model.diffCache().contains(renameID.toStdString()); }));
    const auto sections = buildDiffFileSections(model.selectedDiff().toStdString());
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].id, "R:design.md");

    ASSERT_TRUE(waitUntil([&] { return model.detailCache().contains(renameID.toStdString()); }));
    model.setBookmarkName(QStringLiteral("release"));
    QCoro::waitFor(model.performCreateBookmark());
    EXPECT_EQ(model.actionErrorText(), QString());
    EXPECT_NE(repo.git("branch --list release").find("release"), std::string::npos);
    EXPECT_EQ(model.selectedChangeFields()["bookmarks"].toString(), QStringLiteral("main, release"));

    model.setBookmarkToDelete(QStringLiteral("release"));
    model.requestBookmarkDelete();
    model.confirmBookmarkDelete();
    ASSERT_TRUE(waitUntil([&] { return !model.actionInFlight() && model.actionMessage(); }));
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Deleted bookmark 'release'"));
    EXPECT_EQ(repo.git("branch --list release"), "");

    // The status text comes from the repository too.
    const auto status = QCoro::waitFor(client.status());
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("M design.md"), std::string::npos);
}

// In a git repository the stand-in's code search reads the tracked files
// through git grep, in any case: an untracked file is not searched.
TEST(ChangesGit, CodeSearchReadsTheTrackedFiles) {
    StandinTools tools;
    GitRepository repo;
    repo.write("src/gate.ts", "export const gate = 1;\n// Review gate times out\n");
    repo.write("notes.md", "Nothing here.\n");
    repo.git("add -A");
    repo.git("commit -qm 'Add the gate'");
    repo.write("scratch.txt", "review gate draft\n");

    QuenlarkClient client(repo.dir.path());
    const nlohmann::json args = {{"query", "REVIEW GATE"}, {"scope", "code"}, {"issueState", nullptr}, {"limit", 50}};
    const auto reply = QCoro::waitFor(client.callDataAsync("search", args));
    ASSERT_TRUE(reply.has_value());
    auto decoded = nlohmann::json::parse(*reply);
    if (decoded.is_string()) // the engine may hand the payload as text
        decoded = nlohmann::json::parse(decoded.get<std::string>());
    const std::string text = decoded.dump();
    EXPECT_NE(text.find("\"filePath\":\"src/gate.ts\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"lineNumber\":2"), std::string::npos) << text;
    EXPECT_NE(text.find("// Review gate times out"), std::string::npos) << text;
    EXPECT_EQ(text.find("scratch.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find("notes.md"), std::string::npos) << text;
}
