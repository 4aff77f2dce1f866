// Calls racing a disconnect, destruction from inside the event callback, and
// the serialised credentials callback. Run under ThreadSanitizer as well.
#include "CoreTestSupport.h"

#include "core/Core.h"

#include <atomic>
#include <thread>

using namespace quenlark::test;

namespace {

TEST(CoreConcurrency, CallsRacingADisconnectEitherWorkOrReportClosed) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    for (int round = 0; round < 20; ++round) {
        quenlark_core_config cfg{};
        quenlark_core_session *session = quenlark_core_connect(core, &cfg, nullptr);
        ASSERT_NE(session, nullptr);
        EventCollector events;
        quenlark_core_set_event_callback(session, &EventCollector::callback, &events);
        quenlark_core_subscribe(session, "workspaces", "{}", nullptr);
        // A terminal's reference keeps the handle valid for the racing callers
        // after the application's own reference is gone.
        quenlark_core_pty *keeper = quenlark_core_attach_pty(session, "keeper", nullptr);
        ASSERT_NE(keeper, nullptr);

        std::atomic<bool> go{false};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                while (!go.load()) {
                }
                for (int i = 0; i < 50; ++i) {
                    const std::string pk = std::to_string(t) + "-" + std::to_string(i);
                    take(quenlark_core_testing_push_upsert(session, 1, "workspaces", pk.c_str(), "{}"));
                    quenlark_core_error err{};
                    if (quenlark_core_write(session, "workspace.suspend", R"({"workspace_id":"w"})", &err) == 0) {
                        if (take(err) != invalid("quenlark_core_write: error.AlreadyClosed"))
                            ++unexpected;
                    } else if (take(err) != ok()) {
                        ++unexpected;
                    }
                    takeText(quenlark_core_cache_query(session, "workspaces", nullptr, 0, 0, nullptr));
                    quenlark_core_tick(session);
                    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "r", nullptr);
                    quenlark_core_detach_pty(pty);
                }
            });
        }
        go.store(true);
        std::this_thread::yield();
        quenlark_core_disconnect(session);
        for (auto &c : callers)
            c.join();
        EXPECT_EQ(unexpected.load(), 0);
        quenlark_core_detach_pty(keeper); // the last reference: the session goes
    }
    quenlark_core_free(core);
}

TEST(CoreConcurrency, ATerminalKeepsADisconnectedSessionAliveUntilItsDetach) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    quenlark_core_config cfg{};
    quenlark_core_session *session = quenlark_core_connect(core, &cfg, nullptr);
    ASSERT_NE(session, nullptr);
    EventCollector events;
    quenlark_core_set_event_callback(session, &EventCollector::callback, &events);
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "remote", nullptr);
    ASSERT_NE(pty, nullptr);
    ASSERT_EQ(take(quenlark_core_testing_push_pty_data(session, 1, reinterpret_cast<const uint8_t *>("a"), 1)), ok());
    quenlark_core_disconnect(session);

    // Queued terminal output still reaches the callback after the disconnect.
    EXPECT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.events(), (std::vector<Event>{{5, R"({"handle":1,"bytes":"a"})"}}));
    // The detach on another thread drops the last reference and destroys the
    // session there (joining its tick thread).
    std::thread other([pty] { quenlark_core_detach_pty(pty); });
    other.join();
    quenlark_core_free(core);
}

TEST(CoreConcurrency, DisconnectFromInsideTheEventCallbackFinishes) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    quenlark_core_config cfg{};
    quenlark_core_session *session = quenlark_core_connect(core, &cfg, nullptr);
    ASSERT_NE(session, nullptr);

    // The first event (a warm-up) holds the tick thread inside the callback
    // until the three messages are queued, so the next pass drains them
    // together however the tick thread is scheduled.
    struct State {
        quenlark_core_session *session;
        std::atomic<int> calls{0};
        std::atomic<bool> queued{false};
    } state{session};
    quenlark_core_set_event_callback(
        session,
        [](void *user, uint32_t, const char *) {
            auto *s = static_cast<State *>(user);
            const int call = s->calls.fetch_add(1);
            if (call == 0) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!s->queued.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (call == 1) {
                quenlark_core_disconnect(s->session); // the last reference, on the tick thread
            }
        },
        &state);
    ASSERT_EQ(take(quenlark_core_testing_push_auth_expired(session)), ok());
    auto waitForCalls = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (state.calls.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return state.calls.load();
    };
    ASSERT_EQ(waitForCalls(1), 1);
    // Three messages in one queue: the pass that disconnects still finishes.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(take(quenlark_core_testing_push_auth_expired(session)), ok());
    state.queued.store(true);

    // The session destroys itself once that pass is over.
    EXPECT_EQ(waitForCalls(4), 4);
    // The session may still be shutting down on its tick thread: freeing the
    // core waits for that instead of pulling the core away under it.
    quenlark_core_free(core);
}

TEST(CoreConcurrency, CredentialsCallbackIsNeverEnteredTwiceAtOnce) {
    struct Provider {
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::string token = "secret-token";
    } provider;
    auto callback = [](void *user, quenlark_core_credentials *out) -> bool {
        auto *p = static_cast<Provider *>(user);
        if (p->inside.fetch_add(1) != 0)
            ++p->overlaps;
        out->bearer = p->token.c_str();
        std::this_thread::yield();
        p->inside.fetch_sub(1);
        return true;
    };
    quenlark::core::Core core(callback, &provider);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (core.fetchBearer() == "secret-token")
                    ++good;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(provider.overlaps.load(), 0);
    EXPECT_EQ(good.load(), 1600);

    quenlark::core::Core none(&noCredentials, nullptr);
    EXPECT_EQ(none.fetchBearer().error(), quenlark::core::CoreError::AuthExpired);
    quenlark::core::Core nullBearer([](void *, quenlark_core_credentials *) { return true; }, nullptr);
    EXPECT_EQ(nullBearer.fetchBearer().error(), quenlark::core::CoreError::AuthExpired);
}

} // namespace
