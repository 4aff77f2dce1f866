#include "diagnostics/DiagnosticsScreens.h"

#include "commands/ShortcutAction.h"
#include "diagnostics/DeveloperDebugPanelModel.h"
#include "diagnostics/LogViewerModel.h"
#include "foundation/AppSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace Quenlark {

namespace {

// The log viewer reads the log file the application writes; the file manager
// that reveals it is asked on the session bus.
QObject *makeLogViewerModel(const ScreenContext &context) {
    return new LogViewerModel(context.window.logFile(), QDBusConnection::sessionBus(), context.window.windowObject());
}

// The developer debug panel on its Metrics tab, opened by its shortcut action
// with the developer tools on (the user's setting comes back at quit); the
// panel's own test counter pressed three times and a test event emitted, so
// the core's ring shows what a developer's session would.
bool debugPanelMetrics(TourContext &c) {
    AppSettings &settings = c.screen->appSettings();
    const bool before = settings.developerToolsEnabled();
    settings.setDeveloperToolsEnabled(true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, before] { settings.setDeveloperToolsEnabled(before); });
    if (!c.screen->developerDebugPanel())
        c.screen->performShortcutAction(ShortcutAction::toggleDeveloperDebug);
    auto *panel = qobject_cast<DeveloperDebugPanelModel *>(c.screen->developerDebugPanel());
    if (!panel)
        return false;
    panel->setSelectedTab(QStringLiteral("Metrics"));
    for (int i = 0; i < 3; ++i)
        panel->incrementTestCounter();
    panel->emitTestEvent();
    panel->forcePollNow();
    return true;
}

// The panel closes as its own close button closes it.
void debugPanelClosed(TourContext &c) {
    if (auto *panel = qobject_cast<DeveloperDebugPanelModel *>(c.screen->developerDebugPanel()))
        panel->close();
}

} // namespace

ScreenWiring diagnosticsScreens() {
    return {
        .routes =
            {
                {NavDestination::Kind::logs,
                 "view.logs",
                 "LogViewerView",
                 QUrl("qrc:/qt/qml/Quenlark/Diagnostics/LogViewerView.qml"),
                 &makeLogViewerModel,
                 {},
                 {},
                 "Logs"},
            },
        .tourStops =
            {
                {"logs", navigateTo("logs")},
                {"debug-panel-metrics", debugPanelMetrics, debugPanelClosed},
            },
    };
}

} // namespace Quenlark
