// Core and session handles: creation gate, connect, closing, core free.
#include "CoreTestSupport.h"

#include <thread>

namespace lifecycletest {

using namespace quenlark::test;

namespace {

struct GateCase {
    const char *value; // null: unset
    bool created;
};

void PrintTo(const GateCase &c, std::ostream *os) {
    *os << (c.value ? "value=" + std::string(c.value) : std::string("unset"));
}

class RemoteGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(RemoteGateTest, CreationFollowsTheEnvironmentSwitch) {
    EnvGuard env("QUENLARK_REMOTE_SANDBOX_ENABLED", GetParam().value);
    quenlark_core_error err{};
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, &err);
    if (GetParam().created) {
        EXPECT_NE(core, nullptr);
        EXPECT_EQ(take(err), ok());
    } else {
        EXPECT_EQ(core, nullptr);
        EXPECT_EQ(take(err), (ErrorView{3, "remote_sandbox_enabled off"}));
    }
    quenlark_core_free(core);
}

TEST_P(RemoteGateTest, TheApplicationsDecisionIsNotRefusedByTheSwitch) {
    EnvGuard env("QUENLARK_REMOTE_SANDBOX_ENABLED", GetParam().value);
    quenlark_core_error err{};
    quenlark_core *core = quenlark_core_new_enabled(&noCredentials, nullptr, &err);
    EXPECT_NE(core, nullptr);
    EXPECT_EQ(take(err), ok());
    quenlark_core_free(core);
}

INSTANTIATE_TEST_SUITE_P(Values, RemoteGateTest,
                         ::testing::Values(GateCase{nullptr, true}, GateCase{"1", true}, GateCase{"true", true},
                                           GateCase{"false", false}, GateCase{"0", false}, GateCase{"TRUE", false},
                                           GateCase{"", false}, GateCase{"1 ", false}));

TEST(CoreLifecycle, ArgumentErrors) {
    EnvGuard env("QUENLARK_REMOTE_SANDBOX_ENABLED", nullptr);
    // A null callback with a null error pointer writes nothing and returns null.
    EXPECT_EQ(quenlark_core_new(nullptr, nullptr, nullptr), nullptr);
    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_new(nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(take(err), invalid("credentials_cb is required"));

    quenlark_core_config cfg{};
    EXPECT_EQ(quenlark_core_connect(nullptr, &cfg, &err), nullptr);
    EXPECT_EQ(take(err), invalid("core is null"));
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(quenlark_core_connect(core, nullptr, &err), nullptr);
    EXPECT_EQ(take(err), invalid("cfg is null"));
    quenlark_core_free(core);

    // Releasing nothing is harmless.
    quenlark_core_buffer_free(nullptr, 0);
    quenlark_core_bytes_free(nullptr, 3);
    quenlark_core_error_free({1, nullptr});
    quenlark_core_free(nullptr);
    quenlark_core_disconnect(nullptr);
    quenlark_core_use_memory_transport(nullptr);
}

TEST(CoreLifecycle, ConnectWithEveryTextNull) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    quenlark_core_config cfg{};
    quenlark_core_error err{};
    quenlark_core_session *session = quenlark_core_connect(core, &cfg, &err);
    EXPECT_NE(session, nullptr);
    EXPECT_EQ(take(err), ok());
    quenlark_core_disconnect(session);
    quenlark_core_free(core);
}

TEST(CoreLifecycle, NetworkSessionWithBadPortFailsAsTransportError) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_config cfg{};
    cfg.base_url = "http://host:99999";
    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_connect(core, &cfg, &err), nullptr);
    EXPECT_EQ(take(err), invalid("quenlark_core_connect: error.TransportError"));
    quenlark_core_free(core);
}

class ClosedSessionTest : public MemorySessionTest {};

TEST_F(ClosedSessionTest, EveryCallReportsAlreadyClosed) {
    quenlark_core_session *second = connect();
    quenlark_core_pty *pty = quenlark_core_attach_pty(second, "remote", nullptr);
    ASSERT_NE(pty, nullptr);
    quenlark_core_disconnect(second); // the terminal keeps the session alive, but closed

    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_write(second, "workspace.suspend", "{}", &err), 0u);
    EXPECT_EQ(take(err), invalid("quenlark_core_write: error.AlreadyClosed"));
    EXPECT_EQ(quenlark_core_subscribe(second, "workspaces", "{}", &err), 0u);
    EXPECT_EQ(take(err), invalid("quenlark_core_subscribe: error.AlreadyClosed"));
    EXPECT_EQ(takeText(quenlark_core_cache_query(second, "workspaces", nullptr, 0, 0, &err)), "");
    EXPECT_EQ(take(err), invalid("quenlark_core_cache_query: error.AlreadyClosed"));
    EXPECT_EQ(take(quenlark_core_cache_wipe(second)), invalid("cache_wipe: error.AlreadyClosed"));
    EXPECT_EQ(quenlark_core_attach_pty(second, "x", &err), nullptr);
    EXPECT_EQ(take(err), invalid("quenlark_core_attach_pty: error.AlreadyClosed"));
    const uint8_t byte = 'a';
    EXPECT_EQ(take(quenlark_core_pty_write(pty, &byte, 1)), invalid("pty_write: error.AlreadyClosed"));
    EXPECT_EQ(take(quenlark_core_pty_resize(pty, 80, 24)), invalid("pty_resize: error.AlreadyClosed"));
    // Calls without an error result return quietly.
    testing::internal::CaptureStderr();
    quenlark_core_unsubscribe(second, 1);
    quenlark_core_pin(second, 1);
    quenlark_core_unpin(second, 1);
    quenlark_core_tick(second);
    quenlark_core_set_event_callback(second, &EventCollector::callback, &events);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    quenlark_core_detach_pty(pty); // the last reference: the session goes now
}

TEST_F(ClosedSessionTest, NullSessionMessages) {
    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_write(nullptr, "k", "{}", &err), 0u);
    EXPECT_EQ(take(err), invalid("null session"));
    EXPECT_EQ(quenlark_core_subscribe(nullptr, "workspaces", "{}", &err), 0u);
    EXPECT_EQ(take(err), invalid("null session"));
    EXPECT_EQ(takeText(quenlark_core_cache_query(nullptr, "workspaces", nullptr, 0, 0, &err)), "");
    EXPECT_EQ(take(err), invalid("null session"));
    EXPECT_EQ(take(quenlark_core_cache_wipe(nullptr)), invalid("null session"));
    EXPECT_EQ(quenlark_core_attach_pty(nullptr, "x", &err), nullptr);
    EXPECT_EQ(take(err), invalid("null session"));
}

TEST_F(ClosedSessionTest, NullCallbackKeepsThePreviousOne) {
    quenlark_core_set_event_callback(session, nullptr, nullptr);
    ASSERT_EQ(take(quenlark_core_testing_push_auth_expired(session)), ok());
    EXPECT_EQ(apply(), (std::vector<Event>{{1, std::nullopt}}));
}

TEST(CoreLifecycle, FreeingTheCoreClosesSessionsStillConnected) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    quenlark_core_config cfg{};
    quenlark_core_session *session = quenlark_core_connect(core, &cfg, nullptr);
    ASSERT_NE(session, nullptr);
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "remote", nullptr);
    ASSERT_NE(pty, nullptr);

    quenlark_core_free(core);

    // The handles outlive the core: calls fail as closed, releases free them.
    quenlark_core_error err{};
    EXPECT_EQ(quenlark_core_write(session, "workspace.suspend", "{}", &err), 0u);
    EXPECT_EQ(take(err), invalid("quenlark_core_write: error.AlreadyClosed"));
    const uint8_t byte = 'a';
    EXPECT_EQ(take(quenlark_core_pty_write(pty, &byte, 1)), invalid("pty_write: error.AlreadyClosed"));
    quenlark_core_detach_pty(pty);
    quenlark_core_disconnect(session);
}

TEST(CoreLifecycle, TwoSessionsHaveIndependentCaches) {
    quenlark_core *core = quenlark_core_new(&noCredentials, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    quenlark_core_use_memory_transport(core);
    quenlark_core_config cfg{};
    quenlark_core_session *a = quenlark_core_connect(core, &cfg, nullptr);
    quenlark_core_session *b = quenlark_core_connect(core, &cfg, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(quenlark_core_subscribe(a, "approvals", "{}", nullptr), 1u);
    EXPECT_EQ(quenlark_core_subscribe(b, "approvals", "{}", nullptr), 1u); // handles are per session
    ASSERT_EQ(take(quenlark_core_testing_push_upsert(a, 1, "approvals", "p1", "{\"approval_id\":\"p1\"}")), ok());
    quenlark_core_tick(a);
    quenlark_core_tick(b);
    EXPECT_EQ(takeText(quenlark_core_cache_query(a, "approvals", nullptr, 0, 0, nullptr)),
              "[{\"approval_id\":\"p1\"}]");
    EXPECT_EQ(takeText(quenlark_core_cache_query(b, "approvals", nullptr, 0, 0, nullptr)), "[]");
    quenlark_core_disconnect(a);
    quenlark_core_disconnect(b);
    quenlark_core_free(core);
}

} // namespace

} // namespace lifecycletest
