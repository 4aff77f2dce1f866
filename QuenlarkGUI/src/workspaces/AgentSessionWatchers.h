#pragma once
// AgentSessionWatchers: the session watchers of a store's agent tabs, one per
// terminal tab. A watcher looks for the session the agent tool started in
// the tab's directory (30 s, every 0.5 s) and reports its id once; a watcher
// that found its session or timed out is released from the event loop,
// since it may be the caller. Starting a watcher for a tab replaces the
// tab's old one. Main thread; reports come on the main thread.

#include "terminal/ExternalAgentKind.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Quenlark {

class ExternalAgentSessionWatcher;

class AgentSessionWatchers : public QObject {
    Q_OBJECT

public:
    // Told the session a tab's agent started.
    using Found = std::function<void(const QString &terminalId, const QString &sessionId)>;

    explicit AgentSessionWatchers(Found found, QObject *parent = nullptr);
    // Stops every watcher.
    ~AgentSessionWatchers() override;

    // Watches for a session of `kind` in the directory that is none of the excluded ones.
    void start(const QString &terminalId, ExternalAgentKind kind, const QString &workingDirectory,
               const std::set<std::string> &excludedSessionIds);
    // Cancels the tab's watcher, if any.
    void stop(const QString &terminalId);
    // Lets go of the tab's watcher once it found its session.
    void release(const QString &terminalId);
    bool contains(const QString &terminalId) const { return m_watchers.contains(terminalId); }

private:
    Found m_found;
    std::map<QString, std::unique_ptr<ExternalAgentSessionWatcher>> m_watchers;
};

} // namespace Quenlark
