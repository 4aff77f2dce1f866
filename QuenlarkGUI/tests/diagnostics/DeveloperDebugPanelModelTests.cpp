// The debug panel's model over the real telemetry store and a temporary log
// file: what coming on screen and leaving it start and stop, the log loads
// and their limit, the tabs, the route, and the actions with their feedback
// and the document on the clipboard.

#include "diagnostics/DevTelemetryStore.h"
#include "diagnostics/DeveloperDebugPanelModel.h"

#include "foundation/FileLogWriter.h"
#include "gateway/QuenlarkClient.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

QString rowValue(const QVariantList &rows, const QString &label) {
    for (const QVariant &row : rows)
        if (row.toMap().value("label").toString() == label)
            return row.toMap().value("value").toString();
    return QStringLiteral("<missing>");
}

class DebugPanel : public ::testing::Test {
protected:
    DebugPanel() {
        for (int i = 0; i < 400; ++i)
            log.append(LogEntry::make(i % 2 ? LogLevel::error : LogLevel::info, LogCategory::ui,
                                      "entry " + std::to_string(i), std::nullopt));
    }
    bool loaded() {
        QSignalSpy done(&panel, &DeveloperDebugPanelModel::logsLoaded);
        return done.wait(5000);
    }

    QTemporaryDir dir;
    FileLogWriter log{dir.filePath("logs").toStdString()};
    DevTelemetryStore telemetry;
    QuenlarkClient client{std::string("/tmp")};
    DeveloperDebugPanelModel panel{telemetry, log, nullptr, client, NavDestination(NavDestination::Kind::dashboard)};
};

TEST_F(DebugPanel, ComingOnScreenLoadsPollsAndRefreshes) {
    EXPECT_EQ(rowValue(panel.logRows(), "Entries"), "loading");
    EXPECT_EQ(panel.destinationDetails(), "dashboard");
    QAbstractItemModelTester tester(panel.logEntriesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy followed(&panel, &DeveloperDebugPanelModel::logEntryCountChanged);
    panel.appeared();
    EXPECT_TRUE(telemetry.isPolling());
    EXPECT_TRUE(panel.isRefreshTimerRunning());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(panel.logEntries().size(), 300u);
    EXPECT_EQ(panel.logEntries().front().message, "entry 100");
    EXPECT_EQ(rowValue(panel.logRows(), "Entries"), "400");
    EXPECT_EQ(followed.count(), 1);

    panel.setLogLevelFilter("error");
    EXPECT_EQ(panel.filteredLogEntries().size(), 150u);
    panel.setLogSearchText("entry 399");
    EXPECT_EQ(panel.filteredLogEntries().size(), 1u);
    panel.setLogSearchText("no such entry");
    EXPECT_EQ(panel.logsEmptyText(), "No entries match filters");

    // The switch stops and starts the timer; the refresh button loads regardless.
    panel.setAutoRefresh(false);
    EXPECT_FALSE(panel.isRefreshTimerRunning());
    panel.refresh();
    ASSERT_TRUE(loaded());
    panel.setAutoRefresh(true);
    EXPECT_TRUE(panel.isRefreshTimerRunning());

    panel.disappeared();
    EXPECT_FALSE(panel.isRefreshTimerRunning());
    EXPECT_FALSE(telemetry.isPolling());
}

TEST_F(DebugPanel, FollowsTheDestinationAndTheTabs) {
    panel.setDestination(NavDestination::liveRun("run-1"));
    EXPECT_EQ(panel.destinationDetails(), "liveRun run=run-1 node=all");
    EXPECT_EQ(rowValue(panel.appRows(), "Destination"), "Live Run");
    EXPECT_EQ(panel.tabs(), (QStringList{"State", "Metrics", "Events", "Logs", "Actions"}));
    EXPECT_EQ(panel.selectedTab(), "State");
    panel.setSelectedTab("Metrics");
    EXPECT_EQ(panel.tab(), DeveloperDebugPanelModel::Tab::telemetry);
    panel.setSelectedTab("Telemetry");
    EXPECT_EQ(panel.selectedTab(), "Metrics");

    int closed = 0, opened = 0;
    panel.setOnClose([&closed] { ++closed; });
    panel.setOnOpenLogs([&opened] { ++opened; });
    panel.close();
    panel.openFullLogViewer();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opened, 1);
}

TEST_F(DebugPanel, ActionsWriteTheirFeedback) {
    panel.setCoreMinimumLevel("debug");
    EXPECT_EQ(panel.actionFeedback(), "Set core obs min level to debug");
    panel.emitTestEvent();
    EXPECT_EQ(panel.actionFeedback(), "Emitted app.devtools.user_test_event");
    panel.forcePollNow();
    EXPECT_EQ(panel.actionFeedback(), "Polled libquenlark obs ring");
    const std::size_t held = telemetry.events().size();
    ASSERT_GT(held, 0u);
    panel.setEventSearchText("user_test_event");
    ASSERT_FALSE(panel.filteredEvents().empty());
    EXPECT_EQ(panel.filteredEvents().front().fieldsJSON, R"({"source":"DeveloperDebugPanel"})");

    panel.clearLocalEventBuffer();
    EXPECT_EQ(panel.actionFeedback(), QStringLiteral("Cleared %1 events").arg(held));
    EXPECT_EQ(panel.eventsEmptyText(), "No events yet — interact with the app");
    panel.clearLocalEventBuffer();
    EXPECT_EQ(panel.actionFeedback(), "Cleared 0 events");

    panel.incrementTestCounter();
    EXPECT_EQ(panel.actionFeedback(), "test.dev_panel.clicks++");
    panel.forcePollNow();
    EXPECT_NE(rowValue(panel.counterRows(), "test.dev_panel.clicks"), "<missing>");
    EXPECT_EQ(rowValue(panel.runtimeRows(), "UI buffer"), QString::number(telemetry.events().size()) + "/1000");

    QGuiApplication::clipboard()->setText("before");
    ASSERT_TRUE(panel.copyDiagnosticsJSON());
    EXPECT_EQ(panel.actionFeedback(), "Diagnostics JSON copied to clipboard");
    const auto document = nlohmann::json::parse(QGuiApplication::clipboard()->text().toStdString());
    EXPECT_EQ(document["destination"], "Dashboard");
    EXPECT_TRUE(document["telemetry"]["counters"].contains("test.dev_panel.clicks"));
}

} // namespace
