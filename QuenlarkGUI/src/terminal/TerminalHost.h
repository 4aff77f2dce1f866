#pragma once
// TerminalHost: the process's one terminal-library app object. It loads the
// configuration, creates the app with the six runtime callbacks, ticks it
// whenever the library wakes it (the library asks for every tick it needs, so
// an idle terminal costs nothing), and tears it down at
// quit (views first, then the app, then the configuration). The composition
// root chooses how it starts: in UI-test mode it is ready without an app (views
// show placeholders); under a unit-test runner it stays unstarted unless a test
// asks for a real library. Nothing restarts a failed or stopped library.
// Main thread.

#include "quenlark_term.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <memory>

namespace Quenlark {

class SurfaceNotificationStore;
class TerminalCallbackCoordinator;
class TerminalSurfaceRegistry;

class TerminalHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool hasApp READ hasApp NOTIFY stateChanged)

public:
    enum class StartMode {
        start,        // the library runs (the application, tests that draw real terminals)
        placeholders, // UI tests: ready without an app, views show placeholders
        off,          // unit tests: never started
    };

    // The registry's views are torn down at shutdown; desktop notifications
    // of the library go to the focused terminal's surface in `notifications`.
    TerminalHost(TerminalSurfaceRegistry &registry, SurfaceNotificationStore &notifications, StartMode mode,
                 QObject *parent = nullptr);
    ~TerminalHost() override;

    // Views show a placeholder in place of a terminal (UI tests).
    bool showsPlaceholders() const { return m_mode == StartMode::placeholders; }
    TerminalSurfaceRegistry &registry() const { return m_registry; }
    SurfaceNotificationStore &notifications() const { return m_notifications; }

    qlt_app_t app() const { return m_app; }
    bool hasApp() const { return m_app != nullptr; }
    bool ready() const { return m_ready; }
    // Diagnostics of the configuration files (unknown keys, bad values).
    const QStringList &configDiagnostics() const { return m_diagnostics; }

    // Tears the library down: registered views, the app's
    // coordinator, the app, the configuration. Idempotent.
    void shutdown();
    // Lets the library do its pending work (parse output, raise callbacks).
    void tick();
    // The library woke the host: a tick at once when the terminals were quiet
    // (an echoed key is drawn without waiting), else once kTickSpacing has
    // passed since the last tick began, so output that trickles in shares a
    // tick and a frame. A tick that spent the library's whole time budget on
    // a flood is longer than that, so the next one follows at once.
    void wake();

    static constexpr std::chrono::milliseconds kTickSpacing{5};

signals:
    void stateChanged();
    // Shutdown begins: views still holding a surface let it go now.
    void aboutToShutDown();

private:
    void start();

    TerminalSurfaceRegistry &m_registry;
    SurfaceNotificationStore &m_notifications;
    StartMode m_mode;
    qlt_config_t m_config = nullptr;
    qlt_app_t m_app = nullptr;
    bool m_ready = false;
    QStringList m_diagnostics;
    std::shared_ptr<TerminalCallbackCoordinator> m_callbacks;
    QElapsedTimer m_lastTick; // when the last tick began
    bool m_tickScheduled = false;
};

} // namespace Quenlark
