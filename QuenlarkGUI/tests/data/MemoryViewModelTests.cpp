// The memory screen over a scripted engine: loads and the namespace filter,
// an open detail across reloads, overlapping loads, failures and the mode
// pills; recalls with their arguments, both reply forms, the payload error,
// generations and Top-K.

#include "data/MemoryViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

namespace memoryviewmodeltests {

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

json fact(const std::string &ns, const std::string &key, const std::string &value = "\"v\"") {
    return {{"namespace", ns}, {"key", key}, {"valueJson", value}, {"createdAtMs", 1000}, {"updatedAtMs", 2000}};
}

std::string factsReply(const std::vector<json> &facts) { return json{{"facts", facts}}.dump(); }

struct Memory : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), scripted};
    MemoryViewModel model{&client};

    void TearDown() override { scripted->releaseAll(); }

    void load(const std::vector<json> &facts) {
        scripted->answer("listAllMemoryFacts", factsReply(facts));
        const int before = scripted->count("listAllMemoryFacts");
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return scripted->count("listAllMemoryFacts") > before && !model.isLoading(); }, 5000));
    }
    void recall(const QString &query) {
        model.setRecallQuery(query);
        model.startRecall();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRecalling(); }, 5000));
    }
    std::vector<std::string> visibleIds() const {
        std::vector<std::string> ids;
        for (const auto &f : model.visibleFacts())
            ids.push_back(f.id());
        return ids;
    }
};

TEST_F(Memory, LoadListsInReplyOrderWithSortedNamespacesAndFilters) {
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.showEmptyState());
    EXPECT_EQ(model.countText(), "0 facts");
    load({fact("b", "k1"), fact("a", "k2"), fact("b", "k3")});
    const auto args = scripted->argumentsOf("listAllMemoryFacts");
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), (json{{"namespace", nullptr}, {"workflowPath", nullptr}}));
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"b:k1", "a:k2", "b:k3"}));
    EXPECT_EQ(model.namespaces(), (QStringList{"a", "b"}));
    EXPECT_EQ(model.namespaceLabel(), "All Namespaces");

    model.chooseNamespace("a");
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"a:k2"}));
    EXPECT_EQ(model.countText(), "1 facts");
    EXPECT_EQ(model.factRows().first().toMap().value("objectName").toString(), "memory.fact.a:k2");
    EXPECT_EQ(model.scopeText(), "Semantic recall in: a");

    // The chosen namespace disappears: the filter is dropped.
    load({fact("b", "k1")});
    EXPECT_EQ(model.namespaceFilter(), std::nullopt);
    EXPECT_EQ(model.namespaceLabel(), "All Namespaces");
    EXPECT_EQ(model.scopeText(), "Semantic recall in: all namespaces");

    load({});
    EXPECT_TRUE(model.showEmptyState());
    EXPECT_EQ(model.countText(), "0 facts");
    EXPECT_TRUE(model.namespaces().isEmpty());
}

TEST_F(Memory, AnOpenDetailKeepsItsCopyUntilAReloadLosesTheFact) {
    load({fact("agent", "style", "{\"tone\":\"calm\"}"), fact("b", "x")});
    model.openFact("agent:style");
    EXPECT_EQ(model.content(), "detail");
    EXPECT_EQ(model.detail().value("value").toString(), "{\n  \"tone\": \"calm\"\n}");
    EXPECT_FALSE(model.detail().contains("ttl"));

    load({fact("agent", "style", "\"new\""), fact("b", "x")});
    ASSERT_TRUE(model.selectedFact());
    EXPECT_EQ(model.selectedFact()->valueJson, "{\"tone\":\"calm\"}");

    // Outside the chosen namespace counts as gone.
    model.chooseNamespace("b");
    EXPECT_EQ(model.content(), "detail");
    load({fact("agent", "style"), fact("b", "x")});
    EXPECT_EQ(model.content(), "table");

    model.chooseNamespace("");
    model.openFact("b:x");
    load({fact("agent", "style")});
    EXPECT_FALSE(model.selectedFact());
}

TEST_F(Memory, TheNewestOfOverlappingLoadsWinsAndEndsTheBusyState) {
    scripted->script("listAllMemoryFacts", {factsReply({fact("old", "a")}), true, 1});
    scripted->script("listAllMemoryFacts", {factsReply({fact("new", "b")}), true, 2});
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listAllMemoryFacts") == 1; }, 5000));
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listAllMemoryFacts") == 2; }, 5000));
    scripted->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"new:b"}));
    scripted->release(1);
    QTest::qWait(100);
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"new:b"}));

    // Older reply last or first: the newer still decides, and the busy flag
    // stays until the newer ends.
    scripted->script("listAllMemoryFacts", {factsReply({fact("first", "a")}), true, 3});
    scripted->script("listAllMemoryFacts", {factsReply({fact("second", "b")}), true, 4});
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listAllMemoryFacts") == 3; }, 5000));
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listAllMemoryFacts") == 4; }, 5000));
    scripted->release(3);
    QTest::qWait(100);
    EXPECT_TRUE(model.isLoading());
    scripted->release(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"second:b"}));
}

TEST_F(Memory, AFailedLoadKeepsTheFactsAndThePillsReset) {
    load({fact("a", "k")});
    scripted->fail("listAllMemoryFacts", "engine down");
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.listError(); }, 5000));
    EXPECT_EQ(model.content(), "error");
    EXPECT_EQ(model.countText(), "1 facts");

    // Recall clears the list error and the recall state; Facts shows the old facts.
    model.setRecallQuery("left over");
    model.showRecall();
    EXPECT_EQ(model.content(), "recall");
    EXPECT_EQ(model.recallQuery(), "");
    EXPECT_EQ(model.recallEmptyMessage(), "Enter a query to search memory");
    model.showFacts();
    EXPECT_EQ(model.content(), "table");
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"a:k"}));

    // Facts while in Facts closes an open detail.
    model.openFact("a:k");
    model.showFacts();
    EXPECT_EQ(model.content(), "table");
}

TEST_F(Memory, WithoutTheRuntimeTheLoadShowsTheNotAvailableText) {
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_EQ(model.listErrorText(), "Local method listAllMemoryFacts is unavailable without the Quenlark runtime");
}

TEST_F(Memory, RecallSendsItsArgumentsAndReadsBothReplyForms) {
    load({fact("agent", "style"), fact("b", "x")});
    model.showRecall();
    model.chooseNamespace("agent");
    model.setRecallTopK(0);
    EXPECT_EQ(model.recallTopK(), 1);
    model.setRecallTopK(120);
    EXPECT_EQ(model.topKSliderMaximum(), 120);
    model.setRecallTopK(30);
    EXPECT_EQ(model.topKSliderMaximum(), 50);
    model.setTopKFromSlider(2.5);
    EXPECT_EQ(model.recallTopK(), 3);
    model.setTopKFromSlider(0.2);
    EXPECT_EQ(model.recallTopK(), 1);
    model.setRecallTopK(5);

    const json hit = {{"score", 0.799}, {"content", "Prefers calm"}, {"metadata", "  {\"src\":1}\n"}};
    scripted->answer("recallMemory", json{{"results", {hit}}}.dump());
    recall("  calm tone \n");
    EXPECT_EQ(scripted->argumentsOf("recallMemory").back(),
              (json{{"query", "calm tone"}, {"namespace", "agent"}, {"workflowPath", nullptr}, {"topK", 5}}));
    ASSERT_EQ(model.recallResults().size(), 1u);
    const QVariantMap row = model.recallHitRows().first().toMap();
    EXPECT_EQ(row.value("score").toString(), "0.80");
    EXPECT_EQ(row.value("metadata").toString(), "{\"src\":1}");
    EXPECT_EQ(model.recallState(), "hits");

    scripted->answer("recallMemory", json{{"ok", true}, {"data", {hit, hit}}}.dump());
    recall("calm");
    EXPECT_EQ(model.recallResults().size(), 2u);

    scripted->answer("recallMemory", "[]");
    recall("calm");
    EXPECT_EQ(model.recallState(), "empty");
    EXPECT_EQ(model.recallEmptyMessage(), "No results found.");

    scripted->answer("recallMemory", json{{"other", 1}}.dump());
    recall("calm");
    EXPECT_EQ(model.recallErrorText(), "Missing response payload");
    EXPECT_EQ(model.recallState(), "error");

    scripted->answer("recallMemory", json{{"results", {{{"content", "no score"}}}}}.dump());
    recall("calm");
    EXPECT_TRUE(model.recallError());
    EXPECT_TRUE(model.recallResults().empty());
}

TEST_F(Memory, OnlyTheNewestRecallAppliesAndAnEmptyQueryMakesARunningOneStale) {
    const std::string one = json::array({{{"score", 1}, {"content", "one"}}}).dump();
    const std::string two = json::array({{{"score", 0.5}, {"content", "two"}}}).dump();
    scripted->script("recallMemory", {one, true, 1});
    scripted->script("recallMemory", {two, true, 2});
    model.setRecallQuery("q");
    model.startRecall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("recallMemory") == 1; }, 5000));
    model.startRecall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("recallMemory") == 2; }, 5000));
    // The newer ends first; the older one's later reply is dropped.
    scripted->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRecalling(); }, 5000));
    scripted->release(1);
    QTest::qWait(100);
    ASSERT_EQ(model.recallResults().size(), 1u);
    EXPECT_EQ(model.recallResults().front().content, "two");

    scripted->script("recallMemory", {one, true, 3});
    model.setRecallQuery("q");
    model.startRecall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("recallMemory") == 3; }, 5000));
    EXPECT_TRUE(model.isRecalling());
    model.setRecallQuery(" \n ");
    model.startRecall();
    EXPECT_FALSE(model.isRecalling());
    EXPECT_EQ(model.recallState(), "empty");
    EXPECT_EQ(model.recallEmptyMessage(), "No results found.");
    scripted->release(3);
    QTest::qWait(150);
    EXPECT_TRUE(model.recallResults().empty());
    EXPECT_EQ(scripted->count("recallMemory"), 3);
}

TEST_F(Memory, WithoutTheRuntimeRecallShowsTheNotAvailableText) {
    recall("anything");
    EXPECT_EQ(model.recallErrorText(), "Local method recallMemory is unavailable without the Quenlark runtime");
}

} // namespace

} // namespace memoryviewmodeltests
