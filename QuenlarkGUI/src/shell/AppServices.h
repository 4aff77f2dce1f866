#pragma once
// AppServices: the process's services, built once by the composition root
// (Application.cpp) and handed down to the windows and through them to the areas:
// settings, shortcut settings, toasts and desktop notifications, the run
// monitor, the terminal
// services (library host, view registry, surface attention marks, process
// tracker, session daemon client), and the test modes the root decided. Nothing below the shell creates or looks up
// these instances; tests build an AppServices of their own. Also here: the
// notice of changes to the application's saved state and the live-run sessions
// of run tabs. Members are
// declared in dependency order, so destruction runs in reverse of it.
// Main thread.

#include "devtools/LiveRunSessionRegistry.h"
#include "diagnostics/DevTelemetryStore.h"
#include "foundation/AppSettings.h"
#include "foundation/AppStateNotifications.h"
#include "foundation/FileLogWriter.h"
#include "liverun/LiveRunFixtureDevToolsProvider.h"
#include "notifications/AppNotifications.h"
#include "notifications/RunNotificationMonitor.h"
#include "shell/WindowActions.h"
#include "terminal/TerminalServices.h"
#include "workspaces/WorkspaceServices.h"

#include <QString>

#include <memory>

namespace Quenlark {

class KeyboardShortcutSettings;
class KeyboardShortcutSettingsFileStore;

// The user-interface tests' switches, read from the environment by the
// composition root (Application.cpp) and only under those tests; all off
// otherwise.
struct UITestSwitches {
    // QUENLARK_GUI_UITEST_TREE=1: the live run route shows the fixture-fed
    // harness, with these frames, stream and rewind failure.
    bool liveRunTreeHarness = false;
    LiveRunFixtureConfiguration liveRunFixture;
    // QUENLARK_GUI_UITEST_OPEN_TREE_ON_LAUNCH=1: a window opens the fixture's
    // live run once it has started.
    bool openTreeOnLaunch = false;
    // QUENLARK_GUI_UITEST_FORCE_LIVERUN_LAYOUT: the live run's layout mode
    // ("wide" or "narrow") whatever the width.
    std::optional<QString> liveRunLayout;

    // The switches an environment sets (exact values, as described above).
    static UITestSwitches fromEnvironment(const ProcessEnvironment &environment);
};

// How the process was started, decided once by the root.
struct AppModes {
    // Started for user-interface tests ("--uitesting", QUENLARK_GUI_UITEST=1):
    // terminals show placeholders, hidden shortcut buttons and test screens exist.
    bool uiTesting = false;
    // Hosted by a unit-test runner: no terminal library, no tmux sessions, no
    // desktop notifications.
    bool underTestRunner = false;
    UITestSwitches uiTest;

    // The modes of this process (arguments, environment, linked test runner).
    static AppModes fromProcess();
    // Desktop notifications, terminals and tmux sessions are real.
    bool realSideEffects() const { return !uiTesting && !underTestRunner; }
};

class AppServices {
public:
    struct Options {
        AppModes modes;
        // The settings file; empty uses the user's settings (QSettings' default).
        QString settingsFile;
        // The keyboard shortcut settings file; none when empty.
        QString shortcutsFile;
        // Starts the terminal library whatever the modes (tests that draw terminals).
        bool startTerminals = false;
    };

    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // Services for a test: no side effects (the terminal library stays
    // unstarted unless `terminals`), settings in `directory` (the user's
    // settings when empty), no shortcut settings file.
    static Options testOptions(const QString &directory = {}, bool terminals = false);

    const AppModes &modes() const { return m_modes; }
    AppSettings &settings() { return *m_settings; }
    KeyboardShortcutSettings &shortcuts() { return *m_shortcuts; }
    AppNotifications &notifications() { return *m_notifications; }
    // The run and approval monitor: started once through startRunMonitoring
    // (never under user-interface tests, a test runner or the demo's
    // pictures); cancelled when the application quits.
    RunNotificationMonitor &runMonitor() { return *m_runMonitor; }
    void startRunMonitoring(QuenlarkClient *client);
    // Off for the demo's pictures, whose screens must not carry run toasts.
    void setRunMonitoringAllowed(bool allowed) { m_runMonitoringAllowed = allowed; }
    // The log file every CategoryLogger line goes to (process-wide by nature:
    // loggers write from any thread and from places without a context).
    FileLogWriter &log() { return m_log; }
    TerminalServices terminal() const { return m_terminal->services(); }
    TerminalServiceSet &terminalSet() { return *m_terminal; }
    // The terminal services, the settings and the tmux switch for workspaces.
    WorkspaceServices workspaceServices();
    AppStateNotifications &appState() { return m_appState; }
    LiveRunSessionRegistry &liveRuns() { return m_liveRuns; }
    QuenlarkActionCenter &actionCenter() { return m_actionCenter; }
    // The one view of the core library's observability ring; every window's debug panel reads it.
    DevTelemetryStore &telemetry() { return m_telemetry; }

private:
    AppModes m_modes;
    FileLogWriter &m_log;
    AppStateNotifications m_appState;
    LiveRunSessionRegistry m_liveRuns;
    QuenlarkActionCenter m_actionCenter;
    DevTelemetryStore m_telemetry;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<KeyboardShortcutSettings> m_shortcuts;
    std::unique_ptr<AppNotifications> m_notifications;
    std::unique_ptr<RunNotificationMonitor> m_runMonitor;
    bool m_runMonitoringAllowed = true;
    std::unique_ptr<TerminalServiceSet> m_terminal;
};

} // namespace Quenlark
