#pragma once
// TerminalHost: the process's one terminal-library app object. It loads the
// configuration, creates the app with the six runtime callbacks, ticks it
// whenever the library wakes it (the library asks for every tick it needs, so
// there is no timer and an idle terminal costs nothing), and tears it down at
// quit (views first, then the app, then the configuration). In UI-test mode it is
// ready without an app; under a unit-test runner it stays unstarted unless a
// test creates it with StartMode::always. Nothing restarts a failed or stopped
// library. Main thread.

#include "quenlark_term.h"

#include <QObject>

#include <memory>

namespace Quenlark {

class TerminalCallbackCoordinator;

class TerminalHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool hasApp READ hasApp NOTIFY stateChanged)

public:
    enum class StartMode {
        automatic, // not in UI-test mode nor under a unit-test runner
        always,    // tests that draw real terminals
    };

    // The shared host, started on first use.
    static TerminalHost &shared();
    // Starts the shared host with the given mode when nothing has used it yet;
    // otherwise returns the existing one.
    static TerminalHost &createShared(StartMode mode);

    ~TerminalHost() override;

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

signals:
    void stateChanged();
    // Shutdown begins: views still holding a surface let it go now.
    void aboutToShutDown();

private:
    explicit TerminalHost(StartMode mode);
    void start(StartMode mode);

    qlt_config_t m_config = nullptr;
    qlt_app_t m_app = nullptr;
    bool m_ready = false;
    QStringList m_diagnostics;
    std::shared_ptr<TerminalCallbackCoordinator> m_callbacks;
};

} // namespace Quenlark
