#pragma once
// Node builders of the live run tree tests.

#include "devtools/DevToolsNode.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace livetreetest {

using nlohmann::json;

struct N {
    std::int64_t id;
    std::string type = "task";
    std::string name = "";
    json props = json::object();
    json task = nullptr;
    std::vector<json> children = {};
    std::int64_t depth = 0;
};

inline json nodeJson(const N &n) {
    json out = {
        {"id", n.id},       {"type", n.type},         {"name", n.name.empty() ? "n" + std::to_string(n.id) : n.name},
        {"props", n.props}, {"children", n.children}, {"depth", n.depth}};
    if (!n.task.is_null())
        out["task"] = n.task;
    return out;
}

inline Quenlark::DevToolsNodePtr decodeNode(const json &value) {
    auto decoded = Quenlark::DevToolsNode::decode(value);
    EXPECT_TRUE(decoded) << value;
    return decoded ? *decoded : nullptr;
}

// A node with a "state" prop (none when empty) and children.
inline json stated(std::int64_t id, const std::string &state, std::vector<json> children = {}, std::int64_t depth = 0) {
    N n{id};
    n.type = children.empty() ? "task" : "sequence";
    if (!state.empty())
        n.props = {{"state", state}};
    n.children = std::move(children);
    n.depth = depth;
    return nodeJson(n);
}

} // namespace livetreetest

#include "devtools/DevToolsTestSupport.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"

namespace livetreetest {

// A run "r1" streaming from the scripted provider into a store, with the
// last-log and expansion stores a tree reads.
struct TreeFixture {
    TreeFixture() {
        store.connectRun("r1");
        devtoolstest::settle();
    }
    void push(const Quenlark::DevToolsEvent &event) {
        const auto before = store.eventsApplied();
        provider->last().yield(event);
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }
    std::unique_ptr<Quenlark::LiveRunTreeViewModel> makeViewModel() {
        auto model = std::make_unique<Quenlark::LiveRunTreeViewModel>(&store, &lastLog, &expansion);
        // Passes run when the test flushes, never behind its back.
        model->setFrameInterval(std::chrono::hours(1));
        return model;
    }

    std::shared_ptr<testsupport::ScriptedProvider> provider = std::make_shared<testsupport::ScriptedProvider>();
    Quenlark::DevToolsStore store{provider};
    Quenlark::LastLogPerNodeStore lastLog{nullptr, nullptr};
    Quenlark::LiveRunTreeExpansionStore expansion;
};

} // namespace livetreetest

#include "liverun/FrameScrubDebouncer.h"

namespace livetreetest {

// A debounce timer the test ticks by hand.
struct FakeTimer final : Quenlark::DebounceTimer {
    struct Shared {
        bool running = false;
        std::chrono::milliseconds interval{0};
        std::function<void()> onTick;
        int starts = 0;
    };
    explicit FakeTimer(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        shared->running = true;
        shared->interval = interval;
        shared->onTick = std::move(onTick);
        ++shared->starts;
    }
    void stop() override { shared->running = false; }
    std::shared_ptr<Shared> shared;
};

// A debouncer on a fake timer, recording what it delivers to record().
struct FakeDebouncer {
    explicit FakeDebouncer(std::int64_t ms = 50) : debouncer(ms, std::make_unique<FakeTimer>(timer)) {}
    void tick() {
        ASSERT_TRUE(timer->running);
        timer->onTick();
    }
    Quenlark::FrameScrubDebouncer::Callback record() {
        return [this](std::int64_t frame) { delivered.push_back(frame); };
    }
    std::shared_ptr<FakeTimer::Shared> timer = std::make_shared<FakeTimer::Shared>();
    Quenlark::FrameScrubDebouncer debouncer;
    std::vector<std::int64_t> delivered;
};

} // namespace livetreetest
