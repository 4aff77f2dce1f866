/*
 * Keeps a map from terminal id to session watcher and turns each watcher's two callbacks, session
 * found and timed out, into work on this object. The found callback goes straight to m_found and
 * leaves the map as it is, so that entry stays until release() or stop() is called. A timeout
 * removes its entry through the event loop.
 */
#include "workspaces/AgentSessionWatchers.h"

#include "terminal/ExternalAgentSessionWatcher.h"

#include <QPointer>

#include <chrono>

namespace Quenlark {

AgentSessionWatchers::AgentSessionWatchers(Found found, QObject *parent) : QObject(parent), m_found(std::move(found)) {}

AgentSessionWatchers::~AgentSessionWatchers() = default;

void AgentSessionWatchers::start(const QString &terminalId, ExternalAgentKind kind, const QString &workingDirectory,
                                 const std::set<std::string> &excludedSessionIds) {
    // The old watcher is only cancelled here; it is destroyed when the map entry is assigned
    // below.
    if (auto found = m_watchers.find(terminalId); found != m_watchers.end())
        found->second->cancel();
    ExternalAgentSessionWatcher::Configuration configuration;
    configuration.kind = kind;
    configuration.workingDirectory = workingDirectory.toStdString();
    configuration.launchTime = std::chrono::system_clock::now();
    configuration.excludedSessionIds = excludedSessionIds;
    configuration.timeout = 30.0;
    configuration.pollInterval = 0.5;
    // The callbacks hold a guarded pointer, which turns null when this object is destroyed, so a
    // late call does nothing.
    QPointer self(this);
    auto watcher = std::make_unique<ExternalAgentSessionWatcher>(
        configuration, std::make_shared<LiveSessionWatcherFileSystem>(), std::make_shared<LiveSessionWatcherClock>(),
        [self, terminalId](const std::string &sessionId) {
            if (self && self->m_found)
                self->m_found(terminalId, QString::fromStdString(sessionId));
        },
        [self, terminalId] {
            // The watcher is released later: this runs from its own call.
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self, terminalId] {
                        if (self)
                            self->m_watchers.erase(terminalId);
                    },
                    Qt::QueuedConnection);
        });
    // The raw pointer is taken before the move empties the unique_ptr. The map owns the watcher
    // before it starts, so a callback during start() finds the entry in place.
    auto *started = watcher.get();
    m_watchers[terminalId] = std::move(watcher);
    started->start();
}

void AgentSessionWatchers::stop(const QString &terminalId) {
    if (auto found = m_watchers.find(terminalId); found != m_watchers.end()) {
        found->second->cancel();
        m_watchers.erase(found);
    }
}

void AgentSessionWatchers::release(const QString &terminalId) {
    // Released from the event loop: the watcher may be the caller.
    if (auto found = m_watchers.find(terminalId); found != m_watchers.end()) {
        // The queued functor becomes the last owner, so the watcher outlives the current call,
        // while contains() is false at once. The shared_ptr keeps the functor copyable.
        std::shared_ptr<ExternalAgentSessionWatcher> done(found->second.release());
        m_watchers.erase(found);
        QMetaObject::invokeMethod(
            this, [done] {}, Qt::QueuedConnection);
    }
}

} // namespace Quenlark
