// The issues screen's view model over the `pellory` stand-in: the filter's
// command lines, overlapping loads, the selection across reloads, the detail
// fetch, create, close and reopen, with the stand-in's state after each, and
// fetches that read the state before a close or reopen answering after it.

#include "hosted/IssuesViewModel.h"

#include "VcsTestSupport.h"

#include <QTest>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

std::vector<std::string> ids(const IssuesViewModel &model) {
    std::vector<std::string> list;
    for (const auto &issue : model.issues())
        list.push_back(issue.id);
    return list;
}

QuenlarkIssue issueWithId(const IssuesViewModel &model, const std::string &id) {
    for (const auto &issue : model.issues())
        if (issue.id == id)
            return issue;
    ADD_FAILURE() << "no issue " << id;
    return {};
}

// The state of the listed issue with this number; empty when it is not listed.
std::string shownState(const IssuesViewModel &model, std::int64_t number) {
    for (const auto &issue : model.issues())
        if (issue.number == number)
            return issue.state.value_or("none");
    return {};
}

nlohmann::json stateIssue(DemoProject &demo, int number) {
    const auto state = demo.state();
    for (const auto &issue : state["issues"])
        if (issue["number"] == number)
            return issue;
    return {};
}

} // namespace

TEST(IssuesViewModel, FiltersSendTheirStateAndAllSendsNone) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.showEmptyState());
    QCoro::waitFor(model.loadIssues());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(model), (std::vector<std::string>{"issue-1", "issue-2", "iss_7f3a9c"}));
    EXPECT_EQ(demo.countOf("issue list --json --state open"), 1);

    QCoro::waitFor(model.setStateFilter(std::nullopt));
    EXPECT_EQ(model.issues().size(), 6u);
    EXPECT_EQ(demo.countOf("issue list --json"), 1);
    QCoro::waitFor(model.setStateFilter(std::string("closed")));
    EXPECT_EQ(ids(model), (std::vector<std::string>{"iss_5d2e77"}));
    // The selected filter again sends nothing.
    QCoro::waitFor(model.setStateFilter(std::string("closed")));
    EXPECT_EQ(demo.countOf("issue list --json --state closed"), 1);

    // Rows: open only for "open" exactly, the first three labels, no zero count.
    QCoro::waitFor(model.setStateFilter(std::nullopt));
    const auto rows = [&](const std::string &id) { return issueListRow(issueWithId(model, id)); };
    EXPECT_TRUE(rows("issue-1").isOpen);
    EXPECT_FALSE(rows("iss_2b81d0").isOpen); // "OPEN"
    EXPECT_EQ(rows("iss_7f3a9c").labels, (QStringList{"bug", "live-run", "perf"}));
    EXPECT_EQ(rows("iss_7f3a9c").commentCount, QStringLiteral("4"));
    EXPECT_EQ(rows("issue-2").commentCount, QString());
    EXPECT_EQ(rows("iss_c04e11").number, QStringLiteral("#5"));

    demo.editState([](nlohmann::json &state) { state["issues"] = nlohmann::json::array(); });
    QCoro::waitFor(model.loadIssues());
    EXPECT_TRUE(model.showEmptyState());
}

TEST(IssuesViewModel, OnlyTheNewestLoadApplies) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    // The first change's list comes late and fails; the second's wins.
    demo.setFaults("issue list --json --state closed=1500", "issue list --json --state closed");
    auto closed = model.setStateFilter(std::string("closed"));
    auto all = model.setStateFilter(std::nullopt);
    QCoro::waitFor(std::move(all));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.issues().size(), 6u);
    QCoro::waitFor(std::move(closed));
    EXPECT_EQ(model.issues().size(), 6u);
    EXPECT_FALSE(model.hasError());
    EXPECT_FALSE(model.isLoading());

    // The loading flag follows the newest load: it stays on when the older
    // one ends first.
    demo.setFaults("issue list --json --state closed=1500", "");
    auto open = model.setStateFilter(std::string("open"));
    auto closedAgain = model.setStateFilter(std::string("closed"));
    QCoro::waitFor(std::move(open));
    // (On a loaded machine the newer load can still end first; then nothing is left loading.)
    EXPECT_EQ(model.isLoading(), !closedAgain.isReady());
    QCoro::waitFor(std::move(closedAgain));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(model), (std::vector<std::string>{"iss_5d2e77"}));

    // A failure of the newest load is shown; the list stays.
    demo.setFaults("", "issue list");
    QCoro::waitFor(model.loadIssues());
    EXPECT_EQ(model.errorText(), QStringLiteral("pellory: issue list failed on purpose"));
    EXPECT_EQ(model.issues().size(), 1u);
}

TEST(IssuesViewModel, SelectionFollowsIdThenNumber) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    QCoro::waitFor(model.loadIssues());
    model.selectIssue(QStringLiteral("issue-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.detailLoading(); }, 20000));
    // Listed again under an id of its own: the selection moves to it.
    demo.editState([](nlohmann::json &state) { state["issues"][1]["id"] = "iss_two"; });
    QCoro::waitFor(model.loadIssues());
    EXPECT_EQ(model.selectedId(), "iss_two");
    // Gone from a non-empty list: the id stays, the pane shows its placeholder.
    demo.editState([](nlohmann::json &state) { state["issues"].erase(1); });
    QCoro::waitFor(model.loadIssues());
    EXPECT_EQ(model.selectedId(), "iss_two");
    EXPECT_FALSE(model.hasSelectedIssue());
    // An empty list clears it.
    demo.editState([](nlohmann::json &state) { state["issues"] = nlohmann::json::array(); });
    QCoro::waitFor(model.loadIssues());
    EXPECT_EQ(model.selectedId(), std::nullopt);
}

TEST(IssuesViewModel, DetailFetchRunsOncePerIssue) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    QCoro::waitFor(model.loadIssues());
    demo.setFaults("issue view=800", "");
    model.selectIssue(QStringLiteral("iss_7f3a9c"));
    model.selectIssue(QStringLiteral("iss_7f3a9c"));
    EXPECT_TRUE(model.detailLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.detailLoading(); }, 20000));
    EXPECT_EQ(demo.countOf("issue view 3 --json"), 1);
    model.selectIssue(QStringLiteral("iss_7f3a9c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.detailLoading(); }, 20000));
    EXPECT_EQ(demo.countOf("issue view 3 --json"), 2);
    const auto shown = model.selectedIssueFields();
    EXPECT_EQ(shown["assignees"].toString(), QStringLiteral("ada, lin"));
    EXPECT_EQ(shown["labels"].toStringList().size(), 5);
    EXPECT_TRUE(shown["body"].toString().contains(QStringLiteral("[run log](https://example.org/runs/42)")));

    // A failed fetch reports and keeps the listed record.
    demo.setFaults("", "issue view");
    model.selectIssue(QStringLiteral("issue-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasError() && !model.detailLoading(); }, 20000));
    EXPECT_EQ(model.errorText(), QStringLiteral("pellory: issue view failed on purpose"));
    EXPECT_EQ(model.selectedIssueFields()["title"].toString(), QStringLiteral("Review gate times out"));
}

// A detail or a list that read the state before a close or reopen and
// answers after it: the close's or reopen's answer stays (a fresh "Open"
// list drops the closed issue).
TEST(IssuesViewModel, AFetchThatReadBeforeACloseOrReopenDoesNotUndoIt) {
    struct Case {
        const char *held;
        std::function<void(IssuesViewModel &)> fetch;
        std::string shownAfterClose;
    };
    const Case cases[] = {
        {"issue view", [](IssuesViewModel &model) { model.selectIssue(QStringLiteral("issue-1")); }, "closed"},
        {"issue list", [](IssuesViewModel &model) { model.refresh(); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        DemoProject demo;
        IssuesViewModel model(&demo.client);
        QCoro::waitFor(model.loadIssues());
        model.selectIssue(QStringLiteral("issue-1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.detailLoading(); }, 20000));
        const std::string held = demo.workspace / "held";
        demo.setHolds(std::string(c.held) + "=" + held);
        // Starts the fetch and returns once it has read the state.
        const auto fetchHeld = [&] {
            std::filesystem::remove(held);
            c.fetch(model);
            return QTest::qWaitFor([&] { return std::filesystem::exists(held); }, 20000);
        };
        // Lets it answer and waits for the model to settle.
        const auto settle = [&] {
            gatewaytest::writeFile(held, "answer");
            return QTest::qWaitFor([&] { return !model.detailLoading() && !model.isLoading(); }, 20000);
        };
        QuenlarkIssue one;
        one.id = "issue-1";
        one.number = 1;

        ASSERT_TRUE(fetchHeld());
        QCoro::waitFor(model.submitCloseRequest(one));
        ASSERT_EQ(shownState(model, 1), "closed");
        ASSERT_TRUE(settle());
        EXPECT_EQ(shownState(model, 1), c.shownAfterClose);

        ASSERT_TRUE(fetchHeld());
        QCoro::waitFor(model.submitReopenRequest(one));
        ASSERT_EQ(shownState(model, 1), "open");
        ASSERT_TRUE(settle());
        EXPECT_EQ(shownState(model, 1), "open");
        EXPECT_EQ(model.selectedId(), "issue-1");
        EXPECT_TRUE(model.selectedIssueFields()["isOpen"].toBool());
        EXPECT_FALSE(model.hasError());
    }
}

TEST(IssuesViewModel, CloseTrimsTheCommentAndReopenBringsADroppedIssueBack) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    QCoro::waitFor(model.loadIssues());
    model.selectIssue(QStringLiteral("issue-1"));
    model.beginClose();
    ASSERT_TRUE(model.closeSheetShown());
    model.setCloseComment(QStringLiteral("  fixed by the longer wait \n"));
    QCoro::waitFor(model.submitCloseRequest(*model.closeTarget()));
    EXPECT_EQ(demo.countOf("issue close 1 --json --comment fixed by the longer wait"), 1);
    EXPECT_FALSE(model.closeSheetShown());
    EXPECT_EQ(model.closeComment(), QString());
    // Still listed under "Open", now closed, and still selected.
    EXPECT_EQ(ids(model).front(), "issue-1");
    EXPECT_EQ(model.selectedIssueFields()["stateBadge"].toString(), QStringLiteral("closed"));
    EXPECT_TRUE(model.selectedIssueFields()["isClosed"].toBool());
    EXPECT_EQ(stateIssue(demo, 1)["state"], "closed");
    EXPECT_EQ(stateIssue(demo, 1)["commentCount"], 2);

    // A reload drops it; reopening appends it and selects it.
    QCoro::waitFor(model.loadIssues());
    EXPECT_EQ(ids(model), (std::vector<std::string>{"issue-2", "iss_7f3a9c"}));
    QuenlarkIssue dropped;
    dropped.id = "issue-1";
    dropped.number = 1;
    QCoro::waitFor(model.submitReopenRequest(dropped));
    EXPECT_EQ(ids(model), (std::vector<std::string>{"issue-2", "iss_7f3a9c", "issue-1"}));
    EXPECT_EQ(model.selectedId(), "issue-1");
    EXPECT_EQ(stateIssue(demo, 1)["state"], "open");

    // Blanks only: no comment is sent.
    model.beginClose();
    model.setCloseComment(QStringLiteral(" \n\t "));
    QCoro::waitFor(model.submitCloseRequest(*model.closeTarget()));
    EXPECT_EQ(demo.countOf("issue close 1 --json"), 1);

    // Without a number nothing is sent and the sheet stays.
    QuenlarkIssue numberless;
    numberless.id = "issue";
    model.beginClose();
    QCoro::waitFor(model.submitCloseRequest(numberless));
    EXPECT_EQ(model.errorText(), QStringLiteral("Cannot close issue: missing issue number"));
    EXPECT_TRUE(model.closeSheetShown());
    QCoro::waitFor(model.submitReopenRequest(numberless));
    EXPECT_EQ(model.errorText(), QStringLiteral("Cannot reopen issue: missing issue number"));

    // A failed close keeps the sheet and its comment.
    demo.setFaults("", "issue close");
    model.setCloseComment(QStringLiteral("again"));
    QCoro::waitFor(model.submitCloseRequest(*model.closeTarget()));
    EXPECT_EQ(model.errorText(), QStringLiteral("pellory: issue close failed on purpose"));
    EXPECT_TRUE(model.closeSheetShown());
    EXPECT_EQ(model.closeComment(), QStringLiteral("again"));
    EXPECT_FALSE(model.isClosing());
}

TEST(IssuesViewModel, CreateSendsTheTextAsTypedAndFollowsTheNewState) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    QCoro::waitFor(model.loadIssues());
    model.toggleCreate();
    model.setNewTitle(QStringLiteral("   "));
    EXPECT_FALSE(model.canSubmitCreate());
    model.setNewTitle(QStringLiteral("  Flaky gate  "));
    model.setNewBody(QStringLiteral("  "));
    QCoro::waitFor(model.submitCreateRequest());
    EXPECT_EQ(demo.countOf("issue create --json --title   Flaky gate   --body   "), 1);
    // Open under "Open": at the top, selected, no reload.
    EXPECT_EQ(model.issues().front().id, "issue-7");
    EXPECT_EQ(model.selectedId(), "issue-7");
    EXPECT_EQ(demo.countOf("issue list --json --state open"), 1);
    EXPECT_FALSE(model.showCreate());
    EXPECT_EQ(model.newTitle(), QString());

    // Under "Closed" an open issue switches the filter and reloads; it stays selected.
    QCoro::waitFor(model.setStateFilter(std::string("closed")));
    model.setNewTitle(QStringLiteral("Second"));
    QCoro::waitFor(model.submitCreateRequest());
    EXPECT_EQ(model.stateFilter(), std::optional<std::string>("open"));
    EXPECT_EQ(demo.countOf("issue create --json --title Second"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    EXPECT_EQ(demo.countOf("issue list --json --state open"), 2);
    EXPECT_EQ(model.selectedId(), "issue-8");
    EXPECT_EQ(model.issues().size(), 5u);

    // A created issue without a state under "Open" joins the list at the top.
    QuenlarkIssue stateless;
    stateless.id = "iss_new";
    stateless.number = 99;
    model.applyCreatedIssue(stateless);
    EXPECT_EQ(model.issues().size(), 6u);
    EXPECT_EQ(model.issues().front().id, "iss_new");
    EXPECT_EQ(model.stateFilter(), std::optional<std::string>("open"));

    // A failed create keeps the form.
    demo.setFaults("", "issue create");
    model.toggleCreate();
    model.setNewTitle(QStringLiteral("Third"));
    QCoro::waitFor(model.submitCreateRequest());
    EXPECT_EQ(model.errorText(), QStringLiteral("pellory: issue create failed on purpose"));
    EXPECT_TRUE(model.showCreate());
    EXPECT_EQ(model.newTitle(), QStringLiteral("Third"));
}
