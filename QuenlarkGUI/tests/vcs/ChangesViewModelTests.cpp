// The changes screen over the `pellory` stand-in on a copy of the demo
// project, checked through the stand-in's argv log: the first load and the
// detail and diff caches, the initial id retried until it is listed, a failed
// diff retried on reselect, the status mode with its "@" fallback, the
// bookmark command lines and a selection made while a list load runs.

#include "diff/DiffFileSections.h"
#include "vcs/ChangesViewModel.h"

#include "VcsTestSupport.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

PelloryChange named(const char *id) {
    PelloryChange change;
    change.changeID = id;
    return change;
}

bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }

} // namespace

TEST(ChangesViewModel, FirstLoadSelectsTheWorkingCopyAndFetchesEachChangeOnce) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    EXPECT_TRUE(model.listLoading());
    EXPECT_FALSE(model.showEmptyState());
    QCoro::waitFor(model.refreshCurrentMode());

    EXPECT_EQ(model.repoLine(), QStringLiteral("quenlark/demo"));
    ASSERT_EQ(model.changes().size(), 10u);
    EXPECT_EQ(model.selectedChangeID(), "kxqpmzvt");
    EXPECT_FALSE(model.listLoading());
    EXPECT_TRUE(model.diffCache().contains("kxqpmzvt"));
    EXPECT_EQ(model.selectedChangeFields()["title"].toString(), QStringLiteral("Add the review workflow"));

    model.selectChange(QStringLiteral("rqzvnmlo"));
    ASSERT_TRUE(
        waitFor([&] { return model.diffCache().contains("rqzvnmlo") && model.detailCache().contains("rqzvnmlo"); }));
    model.selectChange(QStringLiteral("kxqpmzvt"));
    QCoro::waitFor(model.loadChanges());
    model.selectChange(QStringLiteral("rqzvnmlo"));
    QCoro::waitFor(model.loadChanges());

    // Reselecting and reloading reuse the cached record and diff.
    EXPECT_EQ(demo.countOf("change show kxqpmzvt --json"), 1);
    EXPECT_EQ(demo.countOf("change diff kxqpmzvt"), 1);
    EXPECT_EQ(demo.countOf("change show rqzvnmlo --json"), 1);
    EXPECT_EQ(demo.countOf("change diff rqzvnmlo"), 1);
    EXPECT_EQ(demo.countOf("change list --json"), 3);
    EXPECT_EQ(model.selectedChangeID(), "rqzvnmlo");
    EXPECT_EQ(model.detailTab(), ChangesViewModel::DetailTab::info);
}

TEST(ChangesViewModel, RowTextsOfTheSeed) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    QCoro::waitFor(model.loadChanges());
    std::map<std::string, PelloryChange> byId;
    for (const auto &change : model.changes())
        byId[change.changeID] = change;
    EXPECT_EQ(changeTitle(byId["ymlqkwpt"]), QStringLiteral("(no description)"));
    EXPECT_EQ(changeRowBookmarksText(byId["oqnmrltz"]), QStringLiteral("docs, release-0.2"));
    EXPECT_EQ(changeBookmarksText(byId["oqnmrltz"]), QStringLiteral("docs, release-0.2, stable"));
    EXPECT_EQ(changeBookmarksText(byId["tuvwzxkp"]), QStringLiteral("-"));
    EXPECT_EQ(changeAuthorText(byId["wmqzlpvk"]), QStringLiteral("grace@example.com"));
    EXPECT_EQ(changeDateText(byId["wmqzlpvk"]), QStringLiteral("yesterday 14:02"));
    EXPECT_NE(changeDateText(byId["tuvwzxkp"]), QStringLiteral("2026-01-03T15:40:00.250Z"));
    EXPECT_EQ(changeShortID(named("abc")), QStringLiteral("abc"));
    const PelloryChange bare = named("x");
    EXPECT_EQ(changeAuthorText(bare), QStringLiteral("-"));
    EXPECT_EQ(changeDateText(bare), QStringLiteral("-"));
}

TEST(ChangesViewModel, InitialIdIsRetriedUntilListedThenTheUsersChoiceHolds) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::string("newchg01"));
    QCoro::waitFor(model.loadChanges());
    EXPECT_EQ(model.selectedChangeID(), "kxqpmzvt");
    EXPECT_FALSE(model.didApplyInitialSelection());

    model.selectChange(QStringLiteral("snvqrtxu"));
    QCoro::waitFor(model.loadChanges());
    EXPECT_EQ(model.selectedChangeID(), "snvqrtxu");

    demo.editState([](nlohmann::json &state) {
        state["changes"].push_back({{"change_id", "newchg01"}, {"description", "Arrived later"}});
    });
    QCoro::waitFor(model.loadChanges());
    EXPECT_EQ(model.selectedChangeID(), "newchg01");
    EXPECT_TRUE(model.didApplyInitialSelection());

    model.selectChange(QStringLiteral("snvqrtxu"));
    QCoro::waitFor(model.loadChanges());
    EXPECT_EQ(model.selectedChangeID(), "snvqrtxu");
}

TEST(ChangesViewModel, FailedLoadsShowTheirReasonAndAreRetried) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    QCoro::waitFor(model.loadChanges());

    // (Each change of the faults starts a new login shell: few of them.)
    demo.setFaults("", "change diff rqzvnmlo,change show rqzvnmlo,change list");
    model.selectChange(QStringLiteral("rqzvnmlo"));
    ASSERT_TRUE(
        waitFor([&] { return model.diffErrors().contains("rqzvnmlo") && model.detailErrors().contains("rqzvnmlo"); }));
    EXPECT_EQ(model.diffErrorText(), QStringLiteral("pellory: change diff rqzvnmlo failed on purpose"));
    EXPECT_EQ(model.detailErrorText(), QStringLiteral("pellory: change show rqzvnmlo failed on purpose"));
    // The list entry still shows while the full record is missing.
    EXPECT_EQ(model.selectedChangeFields()["title"].toString(), QStringLiteral("Tune the schema migrations"));

    // A failed list keeps the previous list and selection.
    QCoro::waitFor(model.loadChanges());
    EXPECT_EQ(model.listErrorText(), QStringLiteral("pellory: change list failed on purpose"));
    EXPECT_EQ(model.changes().size(), 10u);
    EXPECT_EQ(model.selectedChangeID(), "rqzvnmlo");

    demo.setFaults("", "");
    model.selectChange(QStringLiteral("rqzvnmlo"));
    ASSERT_TRUE(waitFor([&] { return model.diffCache().contains("rqzvnmlo"); }));
    ASSERT_TRUE(waitFor([&] { return model.detailCache().contains("rqzvnmlo"); }));
    EXPECT_EQ(model.diffErrorText(), QString());
    EXPECT_EQ(model.detailErrorText(), QString());
    EXPECT_TRUE(model.selectedDiff().startsWith(QStringLiteral("diff --git a/db/schema.sql")));
    QCoro::waitFor(model.loadChanges());
    EXPECT_FALSE(model.hasListError());
}

TEST(ChangesViewModel, StatusModeLoadsStatusAndTheWorkingCopyDiff) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt, ChangesViewModel::Mode::status);
    QCoro::waitFor(model.refreshCurrentMode());
    EXPECT_TRUE(model.statusText().startsWith(QStringLiteral("Working copy : kxqpmzvt")));
    EXPECT_TRUE(model.showStatusSection());
    EXPECT_EQ(buildDiffFileSections(model.workingDiff().toStdString()).size(), 7u);
    EXPECT_FALSE(model.showCleanWorkingCopy());
    EXPECT_EQ(demo.countOf("change diff @"), 1);
    EXPECT_EQ(demo.countOf("change diff"), 0);
    EXPECT_EQ(demo.countOf("change list --json"), 0);

    // An empty "@" diff falls back to the diff without a change id.
    demo.editState([](nlohmann::json &state) {
        state["diffs"] = {{"@", ""}, {"", "diff --git a/z b/z\n@@ -1 +1 @@\n-a\n+b\n"}};
    });
    QCoro::waitFor(model.loadStatus());
    EXPECT_EQ(model.workingDiff().toStdString(), "diff --git a/z b/z\n@@ -1 +1 @@\n-a\n+b");
    EXPECT_EQ(demo.countOf("change diff"), 1);

    // Both empty: a clean working copy.
    demo.editState([](nlohmann::json &state) { state["diffs"] = {{"@", ""}, {"", ""}}; });
    QCoro::waitFor(model.loadStatus());
    EXPECT_TRUE(model.showCleanWorkingCopy());

    // A failed status still loads the diff, and the clean text stays away.
    demo.setFaults("", "status");
    QCoro::waitFor(model.loadStatus());
    EXPECT_EQ(model.statusErrorText(), QStringLiteral("pellory: status failed on purpose"));
    EXPECT_FALSE(model.showStatusSection());
    EXPECT_FALSE(model.showCleanWorkingCopy());
    EXPECT_FALSE(model.statusLoading());

    // Switching back to the changes mode loads the list.
    model.selectMode(QStringLiteral("Changes"));
    ASSERT_TRUE(waitFor([&] { return !model.listLoading(); }));
    EXPECT_EQ(model.changes().size(), 10u);
}

TEST(ChangesViewModel, BookmarkCommandLinesAndTheirResults) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    QCoro::waitFor(model.loadChanges());
    model.selectChange(QStringLiteral("rqzvnmlo"));
    EXPECT_EQ(model.bookmarkToDelete(), QStringLiteral("schema"));
    ASSERT_TRUE(waitFor([&] { return model.detailCache().contains("rqzvnmlo"); }));

    model.setBookmarkName(QStringLiteral("   "));
    EXPECT_FALSE(model.canCreateBookmark());
    model.setBookmarkName(QStringLiteral("  feat  "));
    EXPECT_TRUE(model.canCreateBookmark());
    QCoro::waitFor(model.performCreateBookmark());
    EXPECT_EQ(demo.countOf("bookmark create feat --change rqzvnmlo --json --remote"), 1);
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Created bookmark 'feat'"));
    EXPECT_EQ(model.bookmarkName(), QString());
    EXPECT_FALSE(model.actionInFlight());
    EXPECT_EQ(demo.countOf("change show rqzvnmlo --json"), 2);
    EXPECT_EQ(model.selectedChangeFields()["bookmarks"].toString(), QStringLiteral("schema, feat"));

    model.setBookmarkToDelete(QStringLiteral("feat"));
    model.requestBookmarkDelete();
    EXPECT_EQ(model.deleteDialogMessage(), QStringLiteral("Delete bookmark \"feat\"? This action cannot be undone."));
    model.cancelBookmarkDelete();
    EXPECT_FALSE(model.deleteDialogShown());
    EXPECT_EQ(model.bookmarkToDelete(), QStringLiteral("feat"));
    model.requestBookmarkDelete();
    model.confirmBookmarkDelete();
    ASSERT_TRUE(waitFor([&] {
        return model.actionMessageText() == QStringLiteral("Deleted bookmark 'feat'") && !model.actionInFlight();
    }));
    EXPECT_EQ(demo.countOf("bookmark delete feat --json --remote"), 1);
    EXPECT_EQ(model.bookmarkToDelete(), QStringLiteral("schema"));

    // A name that reads as an option is refused before any command line.
    const auto before = demo.pelloryLines().size();
    model.setBookmarkName(QStringLiteral("-rf"));
    QCoro::waitFor(model.performCreateBookmark());
    EXPECT_TRUE(model.actionErrorText().contains(QStringLiteral("beginning with \"-\"")));
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Deleted bookmark 'feat'"));
    EXPECT_EQ(model.bookmarkName(), QStringLiteral("-rf"));
    EXPECT_EQ(demo.pelloryLines().size(), before);

    // Tapping a row clears both action texts.
    model.selectChange(QStringLiteral("kxqpmzvt"));
    EXPECT_EQ(model.actionErrorText(), QString());
    EXPECT_EQ(model.actionMessageText(), QString());
    EXPECT_EQ(model.bookmarkToDelete(), QString());
}

TEST(ChangesViewModel, ARowPickedWhileTheListLoadsKeepsItsSelection) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    QCoro::waitFor(model.loadChanges());
    demo.tools.clearLog();
    demo.setFaults("change list=800", "");
    auto load = model.loadChanges();
    ASSERT_TRUE(waitFor([&] { return demo.countOf("change list --json") == 1; }));
    model.selectChange(QStringLiteral("snvqrtxu"));
    QCoro::waitFor(std::move(load));
    EXPECT_EQ(model.selectedChangeID(), "snvqrtxu");
    EXPECT_FALSE(model.listLoading());
}
