// The runtime bridge over the real core library on its memory transport:
// creation and connection errors, event delivery, cache queries, credentials
// copies (kept alive while the runtime lives) and remote terminals.
#include "BridgeTestSupport.h"
#include "bridge/EventText.h"
#include "bridge/ProviderBox.h"
#include "bridge/QuenlarkRuntime.h"
#include "bridge/RuntimePTY.h"
#include "bridge/RuntimeSession.h"

#include <quenlark_core.h>
#include <quenlark_core_testing.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>

using namespace Quenlark;

namespace {

EngineConfig memoryConfig() {
    EngineConfig config;
    config.engineID = "default";
    config.baseURL = "http://127.0.0.1:9";
    config.cacheMaxMB = 64;
    return config;
}

struct MemoryStack {
    std::shared_ptr<QuenlarkRuntime> runtime;
    std::shared_ptr<RuntimeSession> session;
};

MemoryStack connectMemory(QuenlarkRuntime::Provider provider = [] { return std::optional<QuenlarkCredentials>{}; }) {
    MemoryStack stack;
    auto runtime = QuenlarkRuntime::create(std::move(provider));
    EXPECT_TRUE(runtime.has_value());
    if (!runtime)
        return stack;
    stack.runtime = *runtime;
    quenlark_core_use_memory_transport(stack.runtime->handle());
    auto session = RuntimeSession::connect(*stack.runtime, memoryConfig());
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().description());
    if (session)
        stack.session = *session;
    return stack;
}

nlohmann::json recorded(quenlark_core_session *session) {
    quenlark_core_error error{0, nullptr};
    quenlark_core_buffer buffer = quenlark_core_testing_recorded_json(session, &error);
    std::string text = buffer.data ? std::string(buffer.data, buffer.len) : "{}";
    quenlark_core_buffer_free(buffer.data, buffer.len);
    quenlark_core_error_free(error);
    return nlohmann::json::parse(repairedUtf8(text));
}

} // namespace

TEST(QuenlarkRuntime, RefusedWithoutTheSandboxSwitch) {
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "0", 1);
    auto runtime = QuenlarkRuntime::create([] { return std::optional<QuenlarkCredentials>{}; });
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "1", 1);
    ASSERT_FALSE(runtime.has_value());
    EXPECT_EQ(runtime.error().code, 3);
    EXPECT_EQ(runtime.error().message, "remote_sandbox_enabled off");
    EXPECT_EQ(runtime.error().description(), "QuenlarkRuntimeError(code=3): remote_sandbox_enabled off");
}

TEST(RuntimeEvent, KindsMapAndTextIsCopied) {
    struct Case {
        std::uint32_t kind;
        const char *json;
        RuntimeEvent::Kind expected;
        bool hasText;
    };
    const Case cases[] = {
        {1, nullptr, RuntimeEvent::Kind::authExpired, false}, {2, "{}", RuntimeEvent::Kind::reconnect, false},
        {3, nullptr, RuntimeEvent::Kind::shapeDelta, false},  {3, "{}", RuntimeEvent::Kind::shapeDelta, true},
        {4, "{}", RuntimeEvent::Kind::writeAck, true},        {5, "{}", RuntimeEvent::Kind::ptyData, true},
        {6, "{}", RuntimeEvent::Kind::ptyClosed, true},       {7, "{}", RuntimeEvent::Kind::shapeFailed, true},
        {8, "{}", RuntimeEvent::Kind::shapeReset, true},      {9, "{}", RuntimeEvent::Kind::shapeSynced, true},
        {99, "x", RuntimeEvent::Kind::stateChanged, true},
    };
    for (const auto &c : cases) {
        const RuntimeEvent event = RuntimeEvent::fromCore(c.kind, c.json);
        EXPECT_EQ(event.kind, c.expected) << c.kind;
        EXPECT_EQ(event.text.has_value(), c.hasText) << c.kind;
    }
}

TEST(RuntimeSession, ConnectsWithAbsentOptionalsAndDeliversPrimaryBeforeListeners) {
    MemoryStack stack = connectMemory();
    ASSERT_TRUE(stack.session);
    EXPECT_FALSE(stack.session->hasEventCallback());

    std::mutex lock;
    std::vector<std::string> order;
    stack.session->setPrimaryEventHandler([&](const RuntimeEvent &e) {
        std::lock_guard guard(lock);
        order.push_back("primary:" + e.text.value_or(""));
    });
    EXPECT_TRUE(stack.session->hasEventCallback());
    const QUuid token = stack.session->addEventListener([&](const RuntimeEvent &e) {
        std::lock_guard guard(lock);
        order.push_back("listener:" + e.text.value_or(""));
    });
    stack.session->removeEventListener(QUuid::createUuid()); // unknown: no change

    auto handle = stack.session->subscribe("workflow_runs", "{}");
    ASSERT_TRUE(handle.has_value());
    ASSERT_EQ(quenlark_core_testing_push_upsert(stack.session->raw(), 0, "workflow_runs", "r1",
                                                R"({"run_id":"r1","status":"running"})")
                  .code,
              0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return order.size() == 2;
    }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(order[0].rfind("primary:", 0), 0u);
        EXPECT_EQ(order[1].rfind("listener:", 0), 0u);
        EXPECT_NE(order[0].find(R"("shape":"workflow_runs")"), std::string::npos);
    }
    stack.session->removeEventListener(token);
    auto rows = stack.session->cacheQuery("workflow_runs", std::string("run_id = 'nope'"), 0, 0);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(nlohmann::json::parse(*rows).size(), 1u) << "the filter is not applied";
    auto empty = stack.session->cacheQuery("approvals", std::nullopt, 500, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "[]");
}

TEST(RuntimeSession, CoreFailuresBecomeRuntimeErrors) {
    MemoryStack stack = connectMemory();
    ASSERT_TRUE(stack.session);
    auto bad = stack.session->subscribe("no_such_shape", "{}");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().code, 0);
    EXPECT_FALSE(bad.error().message.empty());
    auto query = stack.session->cacheQuery("no_such_table", std::nullopt, 0, 0);
    ASSERT_FALSE(query.has_value());
    EXPECT_NE(query.error().code, 0);
    EXPECT_TRUE(stack.session->wipeCache().has_value());
}

TEST(ProviderBox, CopiesLiveUntilTheBoxGoesAndAreReusedWhileUnchanged) {
    std::mutex lock;
    QuenlarkCredentials current{"token-1", std::chrono::system_clock::time_point(std::chrono::milliseconds(1500)),
                                std::nullopt};
    bool answer = true;
    ProviderBox box([&]() -> std::optional<QuenlarkCredentials> {
        std::lock_guard guard(lock);
        if (!answer)
            return std::nullopt;
        return current;
    });

    quenlark_core_credentials out{};
    ASSERT_TRUE(ProviderBox::provideCredentials(&box, &out));
    EXPECT_STREQ(out.bearer, "token-1");
    EXPECT_EQ(out.expires_at_ms, 1500);
    EXPECT_EQ(out.refresh_token, nullptr);
    const char *first = out.bearer;

    ASSERT_TRUE(ProviderBox::provideCredentials(&box, &out));
    EXPECT_EQ(out.bearer, first) << "an unchanged token reuses its copy";
    EXPECT_EQ(box.keptCopyCount(), 1u);

    {
        std::lock_guard guard(lock);
        current = {"token-2", std::nullopt, std::string("refresh")};
    }
    ASSERT_TRUE(ProviderBox::provideCredentials(&box, &out));
    EXPECT_STREQ(out.bearer, "token-2");
    EXPECT_EQ(out.expires_at_ms, 0);
    EXPECT_STREQ(out.refresh_token, "refresh");
    EXPECT_STREQ(first, "token-1") << "a replaced copy stays readable for a thread still copying it";
    EXPECT_EQ(box.keptCopyCount(), 3u);

    {
        std::lock_guard guard(lock);
        answer = false;
    }
    quenlark_core_credentials untouched{"x", 7, nullptr};
    EXPECT_FALSE(ProviderBox::provideCredentials(&box, &untouched));
    EXPECT_STREQ(untouched.bearer, "x");
    EXPECT_EQ(untouched.expires_at_ms, 7);
    EXPECT_FALSE(ProviderBox::provideCredentials(nullptr, &out));
    EXPECT_FALSE(ProviderBox::provideCredentials(&box, nullptr));
}

TEST(ProviderBox, ConcurrentAnswersNeverHandOutFreedCopies) {
    std::atomic<int> counter{0};
    ProviderBox box([&]() -> std::optional<QuenlarkCredentials> {
        return QuenlarkCredentials{"token-" + std::to_string(counter.fetch_add(1) % 5), std::nullopt, std::nullopt};
    });
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                quenlark_core_credentials out{};
                if (!ProviderBox::provideCredentials(&box, &out) || std::string(out.bearer).rfind("token-", 0) != 0)
                    ++bad;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(RuntimePTY, WritesResizesAndDetachesOnce) {
    MemoryStack stack = connectMemory();
    ASSERT_TRUE(stack.session);
    std::mutex lock;
    std::vector<std::string> bytes;
    stack.session->addEventListener([&](const RuntimeEvent &event) {
        if (event.kind != RuntimeEvent::Kind::ptyData || !event.text)
            return;
        if (auto data = PtyEventText::parse(*event.text)) {
            std::lock_guard guard(lock);
            bytes.push_back(data->bytes);
        }
    });
    auto pty = stack.session->attachPTY("remote-1");
    ASSERT_TRUE(pty.has_value()) << pty.error().description();
    EXPECT_NE((*pty)->handle(), 0u);
    EXPECT_TRUE((*pty)->write("").has_value());
    EXPECT_TRUE((*pty)->write(std::string("ls\r\0\xff", 5)).has_value());
    EXPECT_TRUE((*pty)->resize(120, 40).has_value());

    const std::uint8_t raw[] = {'o', 'k', 0x1b, 0xff, 0x00};
    ASSERT_EQ(quenlark_core_testing_push_pty_data(stack.session->raw(), 1, raw, sizeof raw).code, 0);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(lock);
        return !bytes.empty();
    }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(bytes[0], std::string(reinterpret_cast<const char *>(raw), sizeof raw));
    }

    const nlohmann::json calls = recorded(stack.session->raw());
    ASSERT_EQ(calls["pty_writes"].size(), 1u) << "an empty write makes no core call";
    ASSERT_EQ(calls["resizes"].size(), 1u);
    EXPECT_EQ(calls["resizes"][0]["cols"], 120);

    (*pty)->detach();
    (*pty)->detach();
    EXPECT_TRUE((*pty)->write("late").has_value());
    EXPECT_TRUE((*pty)->resize(1, 1).has_value());
    EXPECT_EQ(recorded(stack.session->raw())["pty_writes"].size(), 1u);
}

TEST(RuntimePTY, KeepsItsSessionAliveUntilDetached) {
    MemoryStack stack = connectMemory();
    ASSERT_TRUE(stack.session);
    auto pty = stack.session->attachPTY("remote-2");
    ASSERT_TRUE(pty.has_value());
    std::weak_ptr<RuntimeSession> weak = stack.session;
    stack.session.reset();
    EXPECT_FALSE(weak.expired());
    pty->reset();
    EXPECT_TRUE(weak.expired());
}
