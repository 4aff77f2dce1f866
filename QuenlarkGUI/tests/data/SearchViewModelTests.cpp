// The search screen over a scripted engine: the four arguments, the scope
// rules for the issue state, an empty query making a running search stale,
// overlapping searches, the three reply shapes and the payload errors.

#include "data/SearchViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

const json hit = {{"id", "h1"},
                  {"title", "review.tsx"},
                  {"filePath", ".quenlark/workflows/review.tsx"},
                  {"lineNumber", 3},
                  {"snippet", "gate()"}};

struct Search : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), scripted};
    SearchViewModel model{&client};

    void TearDown() override { scripted->releaseAll(); }
    void settle(int calls) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("search") == calls && !model.isSearching(); }, 5000));
    }
    json lastArgs() { return scripted->argumentsOf("search").back(); }
};

TEST_F(Search, ArgumentsAndTheScopeRulesForTheIssueState) {
    EXPECT_EQ(model.countText(), "0 results");
    EXPECT_EQ(model.emptyMessage(), "Enter a search query");
    scripted->answer("search", json{{"results", {hit}}}.dump());
    model.setQuery("  gate \n");
    EXPECT_EQ(model.emptyMessage(), "No results found");
    model.submit();
    settle(1);
    EXPECT_EQ(lastArgs(), (json{{"query", "gate"}, {"scope", "code"}, {"issueState", nullptr}, {"limit", 20}}));
    EXPECT_EQ(model.query(), "  gate \n");
    EXPECT_EQ(model.countText(), "1 result");
    const auto row = model.resultRows()[0].toMap();
    EXPECT_EQ(row.value("lineText").toString(), "L3");
    EXPECT_EQ(row.value("objectName").toString(), "search.result.h1");

    model.selectScopeTitled("Issues");
    settle(2);
    model.chooseIssueState("open");
    settle(3);
    EXPECT_EQ(lastArgs()["issueState"], "open");
    EXPECT_EQ(lastArgs()["scope"], "issues");
    EXPECT_EQ(model.issueStateLabel(), "open");
    // The selected scope again keeps the filter and searches again.
    model.selectScopeTitled("Issues");
    settle(4);
    EXPECT_EQ(lastArgs()["issueState"], "open");
    // Leaving the issues clears it.
    model.selectScopeTitled("Repos");
    settle(5);
    EXPECT_EQ(lastArgs()["issueState"], nullptr);
    EXPECT_EQ(lastArgs()["scope"], "repos");
    model.selectScopeTitled("Issues");
    settle(6);
    EXPECT_EQ(model.issueStateLabel(), "All");

    // An empty query: switching scopes sends nothing and keeps the hits; an
    // issue-state choice sends nothing and clears them.
    model.setQuery(" ");
    model.selectScopeTitled("Code");
    EXPECT_EQ(model.tabTitle(), "Code");
    EXPECT_EQ(model.results().size(), 1u);
    model.selectScopeTitled("Issues");
    model.chooseIssueState("closed");
    EXPECT_EQ(scripted->count("search"), 6);
    EXPECT_TRUE(model.results().empty());
    EXPECT_EQ(model.issueStateLabel(), "closed");
    EXPECT_EQ(model.resultsState(), "empty");
}

TEST_F(Search, AnEmptySubmitOrANewerSearchMakesARunningOneStale) {
    scripted->script("search", {json{{"results", {hit}}}.dump(), true, 1});
    model.setQuery("gate");
    model.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("search") == 1; }, 5000));
    EXPECT_EQ(model.resultsState(), "hits");
    model.setQuery("\n");
    model.submit();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.resultsState(), "empty");
    scripted->release(1);
    QTest::qWait(100);
    EXPECT_TRUE(model.results().empty());

    // Two searches: the second decides, whichever ends first.
    scripted->script("search", {json{{"results", {hit}}}.dump(), true, 2});
    scripted->script("search", {"pellory exited with status 1", false, 3});
    model.setQuery("one");
    model.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("search") == 2; }, 5000));
    model.setQuery("two");
    model.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("search") == 3; }, 5000));
    scripted->release(2);
    QTest::qWait(100);
    EXPECT_TRUE(model.isSearching());
    EXPECT_TRUE(model.results().empty());
    scripted->release(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching(); }, 5000));
    EXPECT_EQ(model.resultsState(), "error");
    EXPECT_TRUE(model.errorText().contains("status 1")) << model.errorText().toStdString();
}

TEST_F(Search, TheReplyShapesAndTheirErrors) {
    struct Case {
        const char *name;
        std::string reply;
        int hits;
        const char *error; // nullptr: none
    } cases[] = {
        {"bare array", json::array({hit, {{"id", "h2"}, {"title", "t"}}}).dump(), 2, nullptr},
        {"data", json{{"data", {hit}}}.dump(), 1, nullptr},
        {"results", json{{"results", {hit}}}.dump(), 1, nullptr},
        {"items", json{{"items", {hit}}}.dump(), 1, nullptr},
        {"empty array", "[]", 0, nullptr},
        {"no payload", json{{"other", {hit}}}.dump(), 0, "Missing response payload"},
        {"not an object", "42", 0, "Expected object response"},
        {"undecodable hit", json{{"results", {{{"title", "no id"}}}}}.dump(), 0, "Missing response payload"},
    };
    int calls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted->answer("search", c.reply);
        model.setQuery(QString::fromLatin1(c.name));
        model.submit();
        settle(++calls);
        EXPECT_EQ(static_cast<int>(model.results().size()), c.hits);
        if (c.error)
            EXPECT_EQ(model.errorText(), c.error);
        else
            EXPECT_FALSE(model.error());
    }
    EXPECT_EQ(model.emptyMessage(), "No results found");
}

} // namespace
