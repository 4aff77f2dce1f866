// The dev-tools client over a scripted gateway (sequence records, the
// run-control fallback chain, audit ids), the last-log store over scripted
// chat providers, and the session registry.

#include "DevToolsTestSupport.h"

#include "devtools/DevToolsClient.h"
#include "devtools/LastLogPerNodeStore.h"
#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

using namespace devtoolstest;
using testsupport::ScriptedDispatcher;

namespace {

std::string outcome(const DevToolsClient::AuditResult &result) {
    if (!result)
        return "error: " + result.error().description();
    return result->value_or("(no audit id)");
}

class ScriptedChat final : public ChatStreamProviding, public ChatHistoryProviding {
public:
    std::vector<StreamSink<SSEEvent>> streams;
    std::optional<std::expected<std::vector<ChatBlock>, CallError>> history;
    StreamSink<bool> historyGate; // the history answers once this finishes

    GatewayStream<SSEEvent> streamChatBlocks(std::string) override {
        StreamSink<SSEEvent> sink;
        streams.push_back(sink);
        return sink.stream();
    }
    QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> getChatOutput(std::string) override {
        auto gate = historyGate.stream();
        co_await gate.collect();
        co_return history.value_or(std::vector<ChatBlock>());
    }
};

SSEEvent chatEvent(std::string nodeId, std::string content, std::string runId = "r1", std::string role = "assistant") {
    ChatBlock block;
    block.runId = std::move(runId);
    block.nodeId = std::move(nodeId);
    block.role = std::move(role);
    block.content = std::move(content);
    return SSEEvent{"chat", block.encode().dump(), std::nullopt};
}

} // namespace

TEST(DevToolsClientTest, RelayRecordsTheHighestSequence) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    const json root = node(1);
    dispatcher->scriptStream(
        "streamDevTools",
        {
            {Event::Tag::json,
             json({{"kind", "snapshot"}, {"snapshot", {{"runId", "r"}, {"frameNo", 1}, {"seq", 5}, {"root", root}}}})
                 .dump()},
            {Event::Tag::json, json({{"type", "delta"}, {"baseSeq", 5}, {"seq", 9}, {"ops", json::array()}}).dump()},
            {Event::Tag::json, json({{"type", "delta"}, {"baseSeq", 5}, {"seq", 7}, {"ops", json::array()}}).dump()},
            {Event::Tag::json, json({{"type", "gapResync"}, {"fromSeq", 9}, {"toSeq", 12}}).dump()},
            {Event::Tag::json,
             json({{"kind", "snapshot"}, {"snapshot", {{"runId", "r"}, {"frameNo", 1}, {"seq", 3}, {"root", root}}}})
                 .dump()},
        });
    QuenlarkClient gateway(std::string("/tmp"), dispatcher);
    DevToolsClient client(&gateway);
    auto collected = QCoro::waitFor(client.streamDevTools("r", std::nullopt).collect());
    EXPECT_EQ(collected.values.size(), 5u);
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(client.lastSeqSeenByRunId().at("r"), 12);
    // The after-seq goes through as given, absent as null.
    const json args = json::parse(dispatcher->streamRequests().back().second);
    EXPECT_EQ(args["afterSeq"], nullptr);

    dispatcher->scriptStream(
        "streamDevTools", {
                              {Event::Tag::json, json({{"type", "gapResync"}, {"fromSeq", -9}, {"toSeq", -3}}).dump()},
                              {Event::Tag::json, "{\"type\": 5}"},
                          });
    auto failing = QCoro::waitFor(client.streamDevTools("n", 4).collect());
    EXPECT_EQ(client.lastSeqSeenByRunId().at("n"), 0);
    ASSERT_TRUE(failing.error);
    EXPECT_TRUE(failing.error->serviceError());
    EXPECT_EQ(json::parse(dispatcher->streamRequests().back().second)["fromSeq"], 4);
}

TEST(DevToolsClientTest, RunControlFallbackChain) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> replies;
        std::function<QCoro::Task<DevToolsClient::AuditResult>(DevToolsClient &)> invoke;
        std::vector<std::string> methods;
        std::string outcome;
    };
    const auto approve = [](DevToolsClient &c) { return c.approve("r", "gate", std::nullopt); };
    const std::vector<Case> cases = {
        {"local road: every name unavailable, the typed call decides",
         {{"approveNode", "{}"}},
         approve,
         {"runs.approve", "runs.approveNode", "approvals.approve", "approveNode"},
         "(no audit id)"},
        {"unknown method in any case moves on",
         {{"runs.approve", R"({"ok":false,"error":"Method Not Found: runs.approve"})"},
          {"runs.approveNode", R"({"ok":true,"result":{"auditRowId":"a1"}})"}},
         approve,
         {"runs.approve", "runs.approveNode"},
         "a1"},
        {"another api error ends it",
         {{"runs.approve", R"({"ok":false,"error":"method missing"})"}},
         approve,
         {"runs.approve"},
         "error: method missing"},
        {"not implemented, then an empty reply",
         {{"runs.cancel", R"({"ok":false,"error":"not implemented"})"}, {"workflowRuns.cancel", "{}"}},
         [](DevToolsClient &c) { return c.cancel("r"); },
         {"runs.cancel", "workflowRuns.cancel"},
         "(no audit id)"},
        {"resume has no fallback",
         {},
         [](DevToolsClient &c) { return c.resume("r"); },
         {"runs.resume", "workflowRuns.resume"},
         "error: Local method workflowRuns.resume is unavailable without the Quenlark runtime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        dispatcher->answerAll(c.replies);
        QuenlarkClient gateway(std::string("/tmp"), dispatcher);
        DevToolsClient client(&gateway);
        EXPECT_EQ(outcome(QCoro::waitFor(c.invoke(client))), c.outcome);
        EXPECT_EQ(dispatcher->methods(), c.methods);
    }
    QuenlarkClient gateway(std::string("/tmp"), std::make_shared<ScriptedDispatcher>());
    DevToolsClient client(&gateway);
    EXPECT_EQ(outcome(QCoro::waitFor(client.runFirstSupported({}, json::object(), {}))),
              "error: No supported mutation RPC found.");
}

TEST(DevToolsClientTest, AuditIds) {
    struct Case {
        json reply;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {{{"auditRowId", "a1"}}, "a1"},
        {{{"auditRowId", ""}, {"data", {{"audit_row_id", "b2"}}}}, "b2"},
        {json::array({1, {{"result", {{"auditId", "c3"}}}}}), "c3"},
        {{{"items", json::array({{{"auditId", "d4"}}})}}, std::nullopt},
        {{{"auditRowId", 17}}, std::nullopt},
        {"a1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DevToolsClient::findAuditRowId(*JSONValue::decode(c.reply)), c.id) << c.reply;
}

TEST(LastLogTest, HistoryAndStream) {
    auto chat = std::make_shared<ScriptedChat>();
    ChatBlock stored;
    stored.runId = "r1";
    stored.nodeId = "plan";
    stored.role = "assistant";
    stored.content = "stored   text";
    chat->history = std::vector<ChatBlock>{stored};
    LastLogPerNodeStore store(chat, chat);
    store.startRun("r1");
    ASSERT_EQ(chat->streams.size(), 1u);
    auto &stream = chat->streams[0];
    stream.yield(chatEvent("plan", "  first\n\tline   two \n"));
    stream.yield(chatEvent("task-a:2", "second"));
    stream.yield(chatEvent("task-a:10", "tenth"));
    stream.yield(chatEvent("plan", "   ")); // blank: keeps the previous text
    stream.yield(chatEvent("plan", "other run", " r2 "));
    stream.yield(chatEvent("plan", "warning: deprecated flag", "r1", "stderr"));
    stream.yield(chatEvent("", "no node"));
    stream.yield(SSEEvent{"chat", "not json", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return store.lastContent().size() == 3; }));
    settle();
    EXPECT_EQ(store.lastLog("plan"), "first line two");
    EXPECT_EQ(store.lastLog("task-a"), "second"); // "task-a:2" > "task-a:10" as texts
    EXPECT_EQ(store.lastLog("task"), std::nullopt);
    // The stored transcript, arriving late, overwrites what the stream said.
    chat->historyGate.finish();
    ASSERT_TRUE(waitUntil([&] { return store.lastLog("plan") == "stored text"; }));
    // Same run again: nothing; an empty id: nothing; another run: cleared first.
    store.startRun("r1");
    store.startRun("");
    EXPECT_EQ(chat->streams.size(), 1u);
    LogRecorder logs;
    store.setLogSink(logs.sink());
    chat->historyGate = StreamSink<bool>();
    store.startRun("r2");
    EXPECT_TRUE(store.lastContent().empty());
    chat->streams[1].finish(CallError(QuenlarkError::cli("chat went away")));
    ASSERT_TRUE(waitUntil([&] { return logs.named("LastLog stream error").size() == 1; }));
    EXPECT_EQ(logs.named("LastLog stream error")[0].metadata.at("run_id"), "r2");
    // A history answer after stop changes nothing.
    store.stop();
    chat->historyGate.finish();
    settle();
    EXPECT_TRUE(store.lastContent().empty());
}

TEST(SessionRegistryTest, SessionsLiveUntilClosed) {
    LiveRunSessionRegistry registry;
    QuenlarkClient first(std::string("/tmp"), std::make_shared<ScriptedDispatcher>());
    QuenlarkClient second(std::string("/tmp"), std::make_shared<ScriptedDispatcher>());
    auto a = registry.session("r1", &first);
    auto b = registry.session("r1", &second);
    EXPECT_EQ(a.client, b.client);
    EXPECT_EQ(a.store, b.store);
    EXPECT_EQ(a.lastLogStore, b.lastLogStore);
    EXPECT_EQ(b.client->quenlark(), &first);

    registry.pinnedRunTabs = {"r1", "r9"};
    registry.closeSession("r9"); // no session: only unpinned
    EXPECT_EQ(registry.pinnedRunTabs, (std::set<std::string>{"r1"}));
    registry.closeSession("");
    EXPECT_EQ(registry.sessions().size(), 1u);
    registry.closeSession("r1");
    EXPECT_TRUE(registry.sessions().empty());
    auto fresh = registry.session("r1", &second);
    EXPECT_NE(fresh.store, a.store);
    EXPECT_TRUE(fresh.client->lastSeqSeenByRunId().empty());
    // No session is kept for an empty run id.
    registry.session("", &second);
    EXPECT_EQ(registry.sessions().size(), 1u);
}
