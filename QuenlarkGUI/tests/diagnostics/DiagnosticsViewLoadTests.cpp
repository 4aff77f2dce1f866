// The debug panel with each of its tabs and the log viewer, loaded offscreen:
// they build without errors and their named items exist.

#include "diagnostics/DevTelemetryStore.h"
#include "diagnostics/DeveloperDebugPanelModel.h"
#include "diagnostics/LogViewerModel.h"

#include "foundation/FileLogWriter.h"
#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

using testsupport::findItem;

struct Loaded : testsupport::QuickScreen {
    Loaded(const char *property, QObject *model, const char *source)
        : QuickScreen(QVariantMap{{QString::fromLatin1(property), QVariant::fromValue(model)}},
                      QUrl(QString::fromLatin1(source)), QSize(1000, 700)) {}
    bool has(const char *name) const { return root && testsupport::findItem(root, QString::fromUtf8(name)); }
    bool waitFor(const char *name) {
        return QTest::qWaitFor([&] { return has(name); }, 5000);
    }
};

TEST(DiagnosticsViews, DebugPanelShowsEveryTab) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    log.append(LogEntry::make(LogLevel::warning, LogCategory::ui, "<b>not bold</b>", LogMetadata{{"k", "v"}}));
    DevTelemetryStore telemetry;
    QuenlarkClient client(std::string("/tmp"));
    DeveloperDebugPanelModel panel(telemetry, log, nullptr, client, NavDestination(NavDestination::Kind::runs));
    panel.emitTestEvent();
    panel.incrementTestCounter();
    Loaded loaded("panel", &panel, "qrc:/qt/qml/Quenlark/Diagnostics/DeveloperDebugPanel.qml");
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    for (const char *name :
         {"developerDebug.panel", "developerDebug.tabPicker", "developerDebug.autoRefresh", "developerDebug.refresh",
          "developerDebug.close", "developerDebug.state.runtime", "developerDebug.state.obs"})
        EXPECT_TRUE(loaded.has(name)) << name;
    EXPECT_TRUE(telemetry.isPolling());

    panel.setSelectedTab("Metrics");
    EXPECT_TRUE(loaded.waitFor("developerDebug.telemetry.scroll"));
    EXPECT_TRUE(loaded.waitFor("developerDebug.telemetry.counters"));
    panel.setSelectedTab("Events");
    for (const char *name : {"developerDebug.events.levelFilter", "developerDebug.events.search",
                             "developerDebug.events.clear", "developerDebug.events.list"})
        EXPECT_TRUE(loaded.waitFor(name)) << name;
    panel.setSelectedTab("Logs");
    for (const char *name : {"developerDebug.logs.rows", "developerDebug.logs.levelFilter",
                             "developerDebug.logs.search", "developerDebug.logs.openFull", "developerDebug.logs.list"})
        EXPECT_TRUE(loaded.waitFor(name)) << name;
    panel.setSelectedTab("Actions");
    EXPECT_TRUE(loaded.waitFor("developerDebug.actions.emit"));
    panel.forcePollNow();
    EXPECT_TRUE(loaded.waitFor("developerDebug.actions.feedback"));
}

TEST(DiagnosticsViews, LogViewerShowsEntriesAsPlainText) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    log.append(LogEntry::make(LogLevel::error, LogCategory::network, "<b>not bold</b>", LogMetadata{{"k", "v"}}));
    LogViewerModel model(log, QDBusConnection(QString()));
    Loaded loaded("viewModel", &model, "qrc:/qt/qml/Quenlark/Diagnostics/LogViewerView.qml");
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    for (const char *name : {"view.logs", "logs.levelFilter", "logs.categoryFilter", "logs.searchField",
                             "logs.autoRefresh", "logs.clearButton", "logs.exportButton", "logs.revealButton",
                             "logs.refreshButton", "logs.countText", "logs.sizeText", "logs.list"})
        EXPECT_TRUE(loaded.has(name)) << name;
    ASSERT_TRUE(loaded.waitFor("logs.entry.message"));
    auto *message = findItem(loaded.root, QStringLiteral("logs.entry.message"));
    EXPECT_EQ(message->property("text").toString(), "<b>not bold</b>");
    // The file's statistics come after its entries.
    auto *count = findItem(loaded.root, QStringLiteral("logs.countText"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->property("text").toString() == "1 of 1 entries"; }, 5000))
        << count->property("text").toString().toStdString();
    EXPECT_TRUE(model.isRefreshTimerRunning());
}

} // namespace
