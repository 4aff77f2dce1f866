/*
 * Polls registered surfaces on a timer and reports changes of their foreground program. A pass
 * takes the pid and foreground group from an entry's source, resolves the group to a name through
 * /proc and compares it with the last name reported. The entry map is shared with callbacks that
 * may change it during a pass, so entries are looked up again after a callback has run.
 */
#include "terminal/TerminalProcessTracker.h"

#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

namespace Quenlark {

namespace {

// The process group of a process from /proc/<pid>/stat (after the name in
// parentheses: state, parent, group).
std::optional<pid_t> processGroup(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.read(4096);
    // The name may itself contain spaces and parentheses, so the last ")" ends it. For "42 (a) b)
    // S 1 40" the fields after it are "S", "1" and "40", and the group is 40.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    bool ok = false;
    const int group = fields[2].toInt(&ok);
    return ok ? std::optional<pid_t>(group) : std::nullopt;
}

} // namespace

TerminalProcessTracker::TerminalProcessTracker(TerminalSurfaceRegistry &registry, QObject *parent)
    : QObject(parent), m_registry(registry) {
    m_timer.setInterval(1500);
    connect(&m_timer, &QTimer::timeout, this, &TerminalProcessTracker::tick);
}

void TerminalProcessTracker::registerSurface(const QString &surfaceId, const QString &workspaceId, ProcessSource source,
                                             Resolve onResolve) {
    // Replacing the entry also clears the remembered pid and name, so a program already in the
    // foreground is reported again on the next tick.
    m_entries[surfaceId] = Entry{workspaceId, std::move(source), std::move(onResolve), std::nullopt, std::nullopt};
    if (!m_timer.isActive())
        m_timer.start();
}

void TerminalProcessTracker::registerTerminal(const QString &surfaceId, const QString &workspaceId,
                                              const QString &sessionId, Resolve onResolve) {
    registerSurface(
        surfaceId, workspaceId,
        [this, sessionId] {
            // Looked up on each poll rather than captured, so a view that has gone yields pid -1,
            // which tick() treats as an ended shell.
            const TerminalSurfaceView *view = m_registry.view(sessionId);
            const qlt_surface_process_s process = view ? view->process() : qlt_surface_process_s{-1, -1};
            return Process{process.pid, process.foreground_pgid};
        },
        std::move(onResolve));
}

void TerminalProcessTracker::unregisterSurface(const QString &surfaceId) {
    m_entries.erase(surfaceId);
    if (m_entries.empty())
        m_timer.stop();
}

void TerminalProcessTracker::tick() {
    // Callbacks may register or unregister: work on the ids of this pass.
    std::vector<QString> ids;
    for (const auto &[id, entry] : m_entries)
        ids.push_back(id);
    for (const QString &id : ids) {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        Entry &entry = it->second;
        const Process process = entry.source ? entry.source() : Process{};
        // If pid 100 becomes -1, one absent name is reported and the cleared shellPid keeps later
        // ticks quiet. If it becomes 200, the absent name is followed in this same pass by the new
        // shell's program, if there is one.
        if (entry.shellPid && *entry.shellPid != process.pid) {
            // The shell went away (or was replaced): report that once.
            entry.shellPid.reset();
            entry.lastReportedName.reset();
            // Called through a copy, because the callback may unregister this surface and so
            // destroy the stored function while it runs.
            const Resolve resolve = entry.onResolve;
            if (resolve)
                resolve(id, std::nullopt);
            it = m_entries.find(id);
            if (it == m_entries.end())
                continue;
        }
        Entry &current = it->second;
        if (process.pid <= 0)
            continue;
        current.shellPid = process.pid;
        const std::optional<QString> name = foregroundName(process.pid, process.foregroundGroup);
        // Two absent names compare equal, so a shell idle at its prompt causes no report.
        if (name == current.lastReportedName)
            continue;
        // Recorded before the callback, after which the entry may no longer exist.
        current.lastReportedName = name;
        const Resolve resolve = current.onResolve;
        if (resolve)
            resolve(id, name);
    }
}

std::optional<QString> TerminalProcessTracker::processName(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromUtf8(file.read(1024)).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

std::optional<QString> TerminalProcessTracker::foregroundName(pid_t shell, pid_t foregroundGroup) {
    // A group id equal to the shell's pid means the shell itself is in front.
    if (foregroundGroup < 1 || foregroundGroup == shell)
        return std::nullopt;
    // A process group's id is the pid of its leader, so it can be looked up as a pid.
    if (auto name = processName(foregroundGroup))
        return name;
    // The group's leader is gone or unreadable: the first other member with a name.
    std::vector<pid_t> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        // Entries of /proc that are not processes, such as "self", fail the number conversion.
        const pid_t pid = entry.toInt(&ok);
        if (ok && pid > 0 && pid != shell && processGroup(pid) == foregroundGroup)
            members.push_back(pid);
    }
    // The directory listing is ordered as text, with "100" before "99"; sorting numbers makes the
    // lowest pid win.
    std::ranges::sort(members);
    for (const pid_t pid : members)
        if (auto name = processName(pid))
            return name;
    return std::nullopt;
}

} // namespace Quenlark
