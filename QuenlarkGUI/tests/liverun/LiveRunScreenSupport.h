#pragma once
// A live run screen over a scripted engine: the gateway's dispatcher answers
// the summary, version, run-control and hijack calls; the run's store reads
// events the test pushes through the scripted provider; time moves only by
// hand; log entries, copies and terminal requests are recorded.

#include "devtools/DevToolsTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunActionsSection.h"
#include "liverun/LiveRunSummarySection.h"
#include "liverun/LiveRunViewModel.h"
#include "support/ScriptedDispatcher.h"

#include <qcoro/qcorotask.h>

namespace livescreentest {

using namespace Quenlark;
using namespace devtoolstest;
using testsupport::ScriptedDispatcher;

struct TerminalRequest {
    QString command;
    QString directory;
    QString title;
};

inline std::string summaryReply(const std::string &runId, const std::string &status, const std::string &name = "review",
                                const json &tasks = json::array()) {
    return json{{"run", {{"runId", runId}, {"workflowName", name}, {"status", status}, {"startedAtMs", 1700000000000}}},
                {"tasks", tasks}}
        .dump();
}

struct ScreenFixture {
    std::shared_ptr<ScriptedDispatcher> dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/work/demo"), dispatcher};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    LiveRunSessionRegistry registry;
    std::vector<LogLine> logs;
    std::vector<QString> copied;
    std::vector<TerminalRequest> terminals;
    LiveRunHooks hooks;

    ScreenFixture() {
        dispatcher->answer("getOrchestratorVersion", "0.16.2");
        hooks.onOpenTerminalCommand = [this](const QString &command, const QString &directory, const QString &title) {
            terminals.push_back({command, directory, title});
        };
    }
    ~ScreenFixture() { dispatcher->releaseAll(); }

    // A session over the scripted provider (not kept by the registry).
    LiveRunSessionRegistry::Session session() {
        LiveRunSessionRegistry::Session s;
        s.client = std::make_shared<DevToolsClient>(&client);
        s.store = std::make_shared<DevToolsStore>(provider, std::nullopt, DevToolsStore::ToastSink{}, clock);
        s.store->setLogSink([](LogCategory, LogLevel, std::string_view, const LogMetadata &) {});
        s.lastLogStore = std::make_shared<LastLogPerNodeStore>(std::make_shared<EmptyChatStreamProvider>(),
                                                               std::make_shared<EmptyChatHistoryProvider>());
        return s;
    }
    LiveRunServices services() {
        LiveRunServices s;
        s.clock = clock;
        s.copyText = [this](const QString &text) { copied.push_back(text); };
        s.defaultDirectory = QStringLiteral("/work/demo");
        s.log = [this](LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) {
            logs.push_back({category, level, std::string(message), metadata});
        };
        s.inspector.chatStream = std::make_shared<EmptyChatStreamProvider>();
        s.inspector.chatHistory = std::make_shared<EmptyChatHistoryProvider>();
        return s;
    }
    std::unique_ptr<LiveRunViewModel> screen(const QString &runId, std::optional<QString> nodeId = std::nullopt,
                                             std::optional<LiveRunSessionRegistry::Session> given = std::nullopt) {
        return std::make_unique<LiveRunViewModel>(&client, &registry, given ? *given : session(), runId,
                                                  std::move(nodeId), hooks, services());
    }
    // Opens the screen and waits for its first summary fetch.
    void open(LiveRunViewModel &screen) { QCoro::waitFor(screen.open()); }

    std::vector<LogLine> logged(const std::string &message) const {
        std::vector<LogLine> found;
        for (const auto &line : logs)
            if (line.message == message)
                found.push_back(line);
        return found;
    }
    std::size_t calls(const std::string &method) { return dispatcher->argumentsOf(method).size(); }
};

} // namespace livescreentest
