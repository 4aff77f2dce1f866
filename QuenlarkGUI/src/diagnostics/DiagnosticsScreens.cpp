#include "diagnostics/DiagnosticsScreens.h"

#include "diagnostics/LogViewerModel.h"

#include <QDBusConnection>

namespace Quenlark {

namespace {

// The log viewer reads the log file the application writes; the file manager
// that reveals it is asked on the session bus.
QObject *makeLogViewerModel(const ScreenContext &context) {
    return new LogViewerModel(context.window.logFile(), QDBusConnection::sessionBus(), context.window.windowObject());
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
            },
    };
}

} // namespace Quenlark
