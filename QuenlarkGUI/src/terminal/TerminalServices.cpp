/*
 * Builds and owns the terminal services and hands them out as one bundle of pointers. The host is
 * given the registry and notification store, and the tracker the registry, so those two must exist
 * first. The destructor's body runs before members are destroyed, so shutdown() still finds them
 * all alive.
 */
#include "terminal/TerminalServices.h"

#include "terminal/SessionController.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalProcessTracker.h"
#include "terminal/TerminalSurfaceRegistry.h"

namespace Quenlark {

TerminalServiceSet::TerminalServiceSet(AppNotifications &toasts, KeyboardShortcutSettings &shortcuts,
                                       TerminalHost::StartMode mode)
    : m_shortcuts(shortcuts), m_registry(std::make_unique<TerminalSurfaceRegistry>()),
      m_notifications(std::make_unique<SurfaceNotificationStore>(toasts)),
      m_host(std::make_unique<TerminalHost>(*m_registry, *m_notifications, mode)),
      m_processes(std::make_unique<TerminalProcessTracker>(*m_registry)),
      m_sessions(std::make_unique<SessionController>()) {}

TerminalServiceSet::~TerminalServiceSet() {
    // Views first (they hold library surfaces), then the library.
    m_host->shutdown();
}

TerminalServices TerminalServiceSet::services() const {
    // These pointers are borrowed: they are valid only while this set lives.
    return TerminalServices{m_host.get(),      m_registry.get(), m_notifications.get(),
                            m_processes.get(), &m_shortcuts,     m_sessions.get()};
}

} // namespace Quenlark
