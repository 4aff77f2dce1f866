// The run actions shared by the run screens, over a scripted dispatcher: for
// each action its engine call, the messages it reports in order with their
// levels and the tone the screens' message lines take from them, and the
// terminal it hands back.

#include "runkit/RunActions.h"

#include "support/ScriptedDispatcher.h"

#include <gtest/gtest.h>

using namespace Quenlark;
using testsupport::ScriptedDispatcher;

namespace {

struct Reported {
    QString text;
    GUINotificationLevel level;
};

struct Fixture {
    std::shared_ptr<ScriptedDispatcher> dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/work space"), dispatcher};
    std::vector<Reported> reports;
    std::vector<QStringList> opened;
    RunActions actions{&client, [this](const QString &text, GUINotificationLevel level) {
                           reports.push_back({text, level});
                       }};

    ~Fixture() { dispatcher->releaseAll(); }
    void withTerminal() {
        actions.setTerminalCommandHook([this](const QString &line, const QString &cwd, const QString &title) {
            opened.push_back({line, cwd, title});
        });
    }
    // Opens the launch, if any, and gives what the terminal was asked to run.
    QStringList open(const std::optional<RunTerminalLaunch> &launch) {
        if (!launch)
            return {};
        launch->open();
        return opened.empty() ? QStringList() : opened.back();
    }
};

struct Message {
    QString text;
    GUINotificationLevel level;
    std::string_view tone;
};

struct Case {
    const char *name;
    const char *method; // the engine method called once, or nullptr for none
    const char *reply;  // its reply; nullptr: it fails with "gate closed"
    bool terminal;      // a terminal hook is set
    // Runs the action; returns whether it succeeded and the terminal it opened.
    std::function<std::pair<bool, QStringList>(Fixture &)> run;
    std::vector<Message> messages;
    bool succeeds;
    QStringList terminalOpened;
};

std::pair<bool, QStringList> decide(Fixture &f, RunDecision decision, RunDecisionWording wording) {
    return {QCoro::waitFor(f.actions.decide(decision, "run-12345678", "gate", 2, wording)), {}};
}

std::pair<bool, QStringList> hijack(Fixture &f, HijackHandoff handoff) {
    const auto launch = QCoro::waitFor(f.actions.hijack("run-12345678", handoff));
    return {launch.has_value(), f.open(launch)};
}

std::pair<bool, QStringList> watch(Fixture &f, const std::string &runId) {
    const auto launch = f.actions.watch(runId);
    return {launch.has_value(), f.open(launch)};
}

// What each method is sent for run-12345678 (and its gate "gate" of iteration 2).
nlohmann::json arguments(std::string_view method) {
    if (method == "approveNode")
        return {{"runId", "run-12345678"}, {"nodeId", "gate"}, {"iteration", 2}, {"note", nullptr}};
    if (method == "denyNode")
        return {{"runId", "run-12345678"}, {"nodeId", "gate"}, {"iteration", 2}, {"reason", nullptr}};
    return {{"runId", "run-12345678"}};
}

const QString failure = QString::fromStdString(QuenlarkError::cli("gate closed").description());
const QStringList resumed{"'codex' 'resume' 'T'", "/work space", "Hijack run-1234"};
const QString noTerminal = QStringLiteral("Terminal command hook is unavailable.");
const QString starting = QStringLiteral("Starting hijack session...");
using L = GUINotificationLevel;

const std::vector<Case> cases = {
    {"ApproveNamingTheRun",
     "approveNode",
     R"({"ok":true})",
     false,
     [](Fixture &f) { return decide(f, RunDecision::approve, RunDecisionWording::run); },
     {{"Approved run run-1234", L::approval, "success"}},
     true,
     {}},
    {"ApproveNamingTheNode",
     "approveNode",
     R"({"ok":true})",
     false,
     [](Fixture &f) { return decide(f, RunDecision::approve, RunDecisionWording::nodeOnRun); },
     {{"Approved gate on run run-1234", L::approval, "success"}},
     true,
     {}},
    {"ApproveFails",
     "approveNode",
     nullptr,
     false,
     [](Fixture &f) { return decide(f, RunDecision::approve, RunDecisionWording::nodeOnRun); },
     {{"Approve error: " + failure, L::error, "danger"}},
     false,
     {}},
    {"DenyNamingTheRun",
     "denyNode",
     R"({"ok":true})",
     false,
     [](Fixture &f) { return decide(f, RunDecision::deny, RunDecisionWording::run); },
     {{"Denied run run-1234", L::approval, "success"}},
     true,
     {}},
    {"DenyNamingTheNode",
     "denyNode",
     R"({"ok":true})",
     false,
     [](Fixture &f) { return decide(f, RunDecision::deny, RunDecisionWording::nodeOnRun); },
     {{"Denied gate on run run-1234", L::approval, "success"}},
     true,
     {}},
    {"DenyFails",
     "denyNode",
     nullptr,
     false,
     [](Fixture &f) { return decide(f, RunDecision::deny, RunDecisionWording::run); },
     {{"Deny error: " + failure, L::error, "danger"}},
     false,
     {}},
    {"Cancel",
     "cancelRun",
     R"({"ok":true})",
     false,
     [](Fixture &f) {
         return std::pair{QCoro::waitFor(f.actions.cancel("run-12345678")), QStringList()};
     },
     {{"Cancelled run run-1234", L::runUpdate, "success"}},
     true,
     {}},
    {"CancelFails",
     "cancelRun",
     nullptr,
     false,
     [](Fixture &f) {
         return std::pair{QCoro::waitFor(f.actions.cancel("run-12345678")), QStringList()};
     },
     {{"Cancel error: " + failure, L::error, "danger"}},
     false,
     {}},
    {"HijackAnnounced",
     "hijackRun",
     R"({"runId":"run-12345678","agentEngine":"codex","resumeToken":"T"})",
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{starting, L::info, "accent"}, {"Hijack ready for run run-1234.", L::success, "success"}},
     true,
     resumed},
    {"HijackSilent",
     "hijackRun",
     R"({"runId":"run-12345678","agentEngine":"codex","resumeToken":"T"})",
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::silent); },
     {{starting, L::info, "accent"}},
     true,
     resumed},
    {"HijackFails",
     "hijackRun",
     nullptr,
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{starting, L::info, "accent"}, {"Hijack error: " + failure, L::error, "danger"}},
     false,
     {}},
    {"HijackWithoutResume",
     "hijackRun",
     R"({"runId":"run-12345678","agentEngine":"codex","resumeToken":"T","mode":"conversation"})",
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{starting, L::info, "accent"}, {"This agent does not support resumable hijack sessions.", L::warning, "warning"}},
     false,
     {}},
    {"HijackWithoutResumeDetails",
     "hijackRun",
     R"({"runId":"run-12345678","agentEngine":"codex","supportsResume":true})",
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{starting, L::info, "accent"}, {"Hijack session is missing resume details.", L::error, "danger"}},
     false,
     {}},
    {"HijackTokenWithANul",
     "hijackRun",
     R"({"runId":"run-12345678","agentEngine":"codex","resumeToken":"T\u0000x"})",
     true,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{starting, L::info, "accent"},
      {"Hijack error: A word of the command line contains a NUL character.", L::error, "danger"}},
     false,
     {}},
    {"HijackWithoutTerminal",
     nullptr,
     nullptr,
     false,
     [](Fixture &f) { return hijack(f, HijackHandoff::announced); },
     {{noTerminal, L::warning, "warning"}},
     false,
     {}},
    {"Watch",
     nullptr,
     nullptr,
     true,
     [](Fixture &f) { return watch(f, "run-12345678"); },
     {},
     true,
     {"pellory run watch 'run-12345678'", "/work space", "Watch run-1234"}},
    {"WatchARunIdWithANul",
     nullptr,
     nullptr,
     true,
     [](Fixture &f) { return watch(f, std::string("run-1\0x", 7)); },
     {{"Watch error: A word of the command line contains a NUL character.", L::error, "danger"}},
     false,
     {}},
    {"WatchWithoutTerminal",
     nullptr,
     nullptr,
     false,
     [](Fixture &f) { return watch(f, "run-12345678"); },
     {{noTerminal, L::warning, "warning"}},
     false,
     {}},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class RunActionsTest : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(RunActionsTest, CallsReportsAndHandsOver) {
    const Case &c = GetParam();
    Fixture f;
    if (c.terminal)
        f.withTerminal();
    if (c.method && c.reply)
        f.dispatcher->answer(c.method, c.reply);
    else if (c.method)
        f.dispatcher->fail(c.method, "gate closed");

    const auto [succeeded, terminal] = c.run(f);

    EXPECT_EQ(succeeded, c.succeeds);
    EXPECT_EQ(terminal, c.terminalOpened);
    if (c.method) {
        EXPECT_EQ(f.dispatcher->methods(), std::vector<std::string>{c.method});
        EXPECT_EQ(f.dispatcher->argumentsOf(c.method), std::vector<nlohmann::json>{arguments(c.method)});
    } else {
        EXPECT_TRUE(f.dispatcher->methods().empty());
    }
    ASSERT_EQ(f.reports.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        EXPECT_EQ(f.reports[i].text, c.messages[i].text) << i;
        EXPECT_EQ(f.reports[i].level, c.messages[i].level) << i;
        EXPECT_EQ(notificationLevelTone(f.reports[i].level), c.messages[i].tone) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, RunActionsTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A screen gone mid-call reports nothing and hands over no terminal.
TEST(RunActions, NothingIsReportedAfterTheScreenIsGone) {
    Fixture f;
    f.withTerminal();
    f.dispatcher->script("hijackRun", {R"({"runId":"run-12345678","agentEngine":"codex","resumeToken":"T"})", true, 1});
    auto *actions = new RunActions(&f.client, [&](const QString &text, GUINotificationLevel level) {
        f.reports.push_back({text, level});
    });
    actions->setTerminalCommandHook([&](const QString &, const QString &, const QString &) { f.opened.push_back({}); });
    auto pending = actions->hijack("run-12345678", HijackHandoff::announced);
    ASSERT_EQ(f.reports.size(), 1u); // "Starting hijack session..."
    delete actions;
    f.dispatcher->release(1);
    EXPECT_FALSE(QCoro::waitFor(std::move(pending)).has_value());
    EXPECT_EQ(f.reports.size(), 1u);
    EXPECT_TRUE(f.opened.empty());
}
