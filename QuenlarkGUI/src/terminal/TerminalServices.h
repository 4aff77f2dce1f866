#pragma once
// TerminalServices: the process-wide services of terminals (the library host,
// the registry of terminal views, the surfaces' attention marks, the
// foreground-process tracker, the keyboard shortcut settings and the session
// daemon client), handed down from the composition root to workspaces, views
// and controllers; nothing in the terminal area looks them up itself.
// TerminalServiceSet owns one set: the root's, or a test's own. Main thread.

#include "terminal/TerminalHost.h"

#include <memory>

namespace Quenlark {

class AppNotifications;
class KeyboardShortcutSettings;
class SessionController;
class SurfaceNotificationStore;
class TerminalProcessTracker;
class TerminalSurfaceRegistry;

struct TerminalServices {
    TerminalHost *host = nullptr;
    TerminalSurfaceRegistry *registry = nullptr;
    SurfaceNotificationStore *notifications = nullptr;
    TerminalProcessTracker *processes = nullptr;
    KeyboardShortcutSettings *shortcuts = nullptr;
    SessionController *sessions = nullptr;

    // Every service is there.
    bool complete() const { return host && registry && notifications && processes && shortcuts && sessions; }
};

class TerminalServiceSet {
public:
    // Toasts of unread terminals go to `toasts`; `shortcuts` must outlive the set.
    TerminalServiceSet(AppNotifications &toasts, KeyboardShortcutSettings &shortcuts, TerminalHost::StartMode mode);
    ~TerminalServiceSet();
    TerminalServiceSet(const TerminalServiceSet &) = delete;
    TerminalServiceSet &operator=(const TerminalServiceSet &) = delete;

    TerminalServices services() const;

    TerminalHost &host() const { return *m_host; }
    TerminalSurfaceRegistry &registry() const { return *m_registry; }
    SurfaceNotificationStore &notifications() const { return *m_notifications; }
    TerminalProcessTracker &processes() const { return *m_processes; }
    SessionController &sessions() const { return *m_sessions; }

private:
    // In dependency order: the host tears the registry's views down.
    KeyboardShortcutSettings &m_shortcuts;
    std::unique_ptr<TerminalSurfaceRegistry> m_registry;
    std::unique_ptr<SurfaceNotificationStore> m_notifications;
    std::unique_ptr<TerminalHost> m_host;
    std::unique_ptr<TerminalProcessTracker> m_processes;
    std::unique_ptr<SessionController> m_sessions;
};

} // namespace Quenlark
