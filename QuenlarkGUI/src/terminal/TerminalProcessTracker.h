#pragma once
// TerminalProcessTracker: which program runs in the foreground of each
// registered terminal. Every 1.5 s (while anything is registered) it asks
// each surface for its own child and the foreground process group of its pty,
// names that group from /proc (its leader, else the first other member with
// a name) and reports the name when it changed; absent while the shell itself
// is in the foreground. A surface whose child is gone reports an absent name
// once. Main thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>

namespace Quenlark {

class TerminalSurfaceRegistry;

class TerminalProcessTracker : public QObject {
    Q_OBJECT

public:
    struct Process {
        pid_t pid = -1;             // the surface's child (its shell)
        pid_t foregroundGroup = -1; // the foreground process group of its terminal
    };
    using ProcessSource = std::function<Process()>;
    using Resolve = std::function<void(const QString &surfaceId, const std::optional<QString> &name)>;

    // Terminals registered by session id are looked up in `registry`.
    explicit TerminalProcessTracker(TerminalSurfaceRegistry &registry, QObject *parent = nullptr);

    // Replaces any entry of the surface; does not report at once.
    void registerSurface(const QString &surfaceId, const QString &workspaceId, ProcessSource source, Resolve onResolve);
    // The terminal registered under its session id in TerminalSurfaceRegistry.
    void registerTerminal(const QString &surfaceId, const QString &workspaceId, const QString &sessionId,
                          Resolve onResolve);
    void unregisterSurface(const QString &surfaceId);
    bool isRunning() const { return m_timer.isActive(); }

    void tick();

    // The name of what runs in the foreground of a shell's terminal.
    static std::optional<QString> foregroundName(pid_t shell, pid_t foregroundGroup);
    // /proc/<pid>/comm, trimmed; none when unreadable or empty.
    static std::optional<QString> processName(pid_t pid);

private:
    struct Entry {
        QString workspaceId;
        ProcessSource source;
        Resolve onResolve;
        std::optional<pid_t> shellPid;
        std::optional<QString> lastReportedName;
    };

    TerminalSurfaceRegistry &m_registry;
    std::map<QString, Entry> m_entries;
    QTimer m_timer;
};

} // namespace Quenlark
