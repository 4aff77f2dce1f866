#pragma once
// Fakes of the inspector's providers and a store fixture with one selected
// task node.

#include "devtools/ChatProviders.h"
#include "devtools/DevToolsTestSupport.h"
#include "inspector/NodeDiffFetching.h"
#include "inspector/TranscriptPasteboarding.h"

#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <deque>

// Waits up to five seconds for the condition; fails the test otherwise. One
// definition for the test files that compile together.
#define WAIT_FOR(condition)                                                                                            \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 5000)) << #condition

namespace inspectortest {

using namespace Quenlark;
using nlohmann::json;

// Hands out one stream per subscription; the test feeds and ends them.
struct FakeStreamProvider final : ChatStreamProviding {
    GatewayStream<SSEEvent> streamChatBlocks(std::string runId) override {
        requested.push_back(runId);
        sinks.emplace_back();
        return sinks.back().stream();
    }
    void send(const json &block, std::optional<std::string> eventRunId = std::nullopt) {
        sinks.back().yield(SSEEvent{std::string("chat"), block.dump(), std::move(eventRunId)});
    }
    std::vector<std::string> requested;
    std::deque<StreamSink<SSEEvent>> sinks;
};

// Answers each load with the next scripted reply (empty when none is left).
struct FakeHistoryProvider final : ChatHistoryProviding {
    QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> getChatOutput(std::string runId) override {
        requested.push_back(runId);
        if (replies.empty())
            co_return std::vector<ChatBlock>();
        auto reply = std::move(replies.front());
        replies.pop_front();
        co_return reply;
    }
    std::vector<std::string> requested;
    std::deque<std::expected<std::vector<ChatBlock>, CallError>> replies;
};

struct RecordingPasteboard final : TranscriptPasteboarding {
    void copyTranscript(const std::string &text) override { copied.push_back(text); }
    std::vector<std::string> copied;
};

// Each fetch waits its scripted delay, then answers its scripted result.
struct FakeDiffFetcher final : NodeDiffFetching {
    struct Reply {
        NodeDiffResult result;
        std::chrono::milliseconds delay{0};
    };
    QCoro::Task<NodeDiffResult> getNodeDiff(std::string runId, std::string nodeId, std::int64_t iteration) override {
        requests.push_back(runId + "|" + nodeId + "|" + std::to_string(iteration));
        Reply reply = replies.empty() ? Reply{NodeDiffBundle{}} : std::move(replies.front());
        if (!replies.empty())
            replies.pop_front();
        if (reply.delay.count() > 0)
            co_await QCoro::sleepFor(reply.delay);
        ++answered;
        co_return reply.result;
    }
    std::vector<std::string> requests;
    std::deque<Reply> replies;
    int answered = 0;
};

inline json chatBlock(std::string id, std::string nodeId, std::string role, std::string content,
                      std::optional<std::string> runId = "r1") {
    json block = {{"id", id}, {"nodeId", nodeId}, {"role", role}, {"content", content}};
    if (runId)
        block["runId"] = *runId;
    return block;
}

inline ChatBlock decodedBlock(const json &value) {
    auto block = ChatBlock::decode(value);
    EXPECT_TRUE(block) << value;
    return block ? *block : ChatBlock{};
}

// A run "r1" whose tree has a task node 2 ("review", iteration as given)
// and a plain node 3, streaming from the scripted provider into a store.
struct StoreFixture {
    explicit StoreFixture(std::optional<std::int64_t> iteration = 1) {
        store.connectRun("r1");
        devtoolstest::settle();
        push(iteration);
    }
    void push(std::optional<std::int64_t> iteration, std::string state = "running") {
        json task = {{"nodeId", "review"}, {"kind", "agent"}};
        if (iteration)
            task["iteration"] = *iteration;
        json taskNode = devtoolstest::node(2, json::array(), state);
        taskNode["task"] = task;
        json plain = devtoolstest::node(3, json::array(), state);
        plain["type"] = "sequence";
        const auto before = store.eventsApplied();
        provider->last().yield(devtoolstest::snapshot("r1", ++seq, devtoolstest::node(1, {taskNode, plain}, state)));
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }

    std::shared_ptr<testsupport::ScriptedProvider> provider = std::make_shared<testsupport::ScriptedProvider>();
    DevToolsStore store{provider};
    std::int64_t seq = 0;
};

} // namespace inspectortest
