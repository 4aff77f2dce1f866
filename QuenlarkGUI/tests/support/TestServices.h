#pragma once
// A test's own instances of the services the composition root builds for the
// application: settings in a private directory, toasts without a desktop
// sender, shortcut settings without a settings file, and the terminal
// services (the terminal library off unless the test asks for it; tmux
// sessions not created). Header-only; the test links quenlark_workspaces
// (or quenlark_terminal when it uses terminal() alone).

#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "notifications/AppNotifications.h"
#include "terminal/TerminalServices.h"
#include "workspaces/WorkspaceServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace Quenlark {

class TestServices {
public:
    explicit TestServices(TerminalHost::StartMode mode = TerminalHost::StartMode::off)
        : m_settings(m_directory.filePath(QStringLiteral("settings.ini"))), m_toasts(nullptr),
          m_shortcuts(m_settings, nullptr), m_terminal(m_toasts, m_shortcuts, mode) {}

    AppSettings &settings() { return m_settings; }
    AppNotifications &toasts() { return m_toasts; }
    KeyboardShortcutSettings &shortcuts() { return m_shortcuts; }
    TerminalServiceSet &terminalSet() { return m_terminal; }
    TerminalServices terminal() const { return m_terminal.services(); }
    // `tmux`: tmux sessions are created (tests that drive a real tmux).
    WorkspaceServices workspaces(bool tmux = false) const { return WorkspaceServices{terminal(), &m_settings, tmux}; }

private:
    QTemporaryDir m_directory;
    AppSettings m_settings;
    AppNotifications m_toasts;
    KeyboardShortcutSettings m_shortcuts;
    TerminalServiceSet m_terminal;
};

// One set for a whole test program, for helpers without a fixture of their
// own to hold one; it goes with the application object.
inline TestServices &programTestServices() {
    static TestServices *services = [] {
        auto *made = new TestServices;
        qAddPostRoutine([] { delete services; });
        return made;
    }();
    return *services;
}

} // namespace Quenlark
