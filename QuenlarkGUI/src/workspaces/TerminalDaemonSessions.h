#pragma once
// TerminalDaemonSessions: the daemon sessions of a store's native terminals.
// Each pending native surface of a live workspace gets one request at a time:
// a saved session id is verified, a surface without one gets a new session.
// Answers mark the surface ready or unavailable and go to the store's hooks,
// which keep the tab's record; a session created for a surface that closed
// meanwhile is ended, and so is one whose answer comes after the store went.
// For tests and the screenshot tour answers can be held back. Main thread;
// requests run as coroutines that hold this object weakly.

#include "workspaces/NativeDaemonSessions.h"
#include "workspaces/TypedIdentifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <compare>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace Quenlark {

class SessionController;
class TerminalWorkspace;

// A native surface of a terminal tab.
struct NativeSurfaceKey {
    QString terminalId;
    SurfaceID surfaceId;
    friend bool operator==(const NativeSurfaceKey &, const NativeSurfaceKey &) = default;
    friend auto operator<=>(const NativeSurfaceKey &a, const NativeSurfaceKey &b) {
        if (auto c = a.terminalId.compare(b.terminalId); c != 0)
            return c <=> 0;
        return a.surfaceId.text().compare(b.surfaceId.text()) <=> 0;
    }
};

class TerminalDaemonSessions : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The tab's live workspace, or null.
        std::function<TerminalWorkspace *(const QString &terminalId)> liveWorkspace;
        // The shell new sessions run.
        std::function<std::optional<std::string>()> shell;
        // A surface of the tab got its session.
        std::function<void(const QString &terminalId, const QString &sessionId)> ready;
        // A surface of the tab has no session; keepSessionId when the daemon could not be asked.
        std::function<void(const QString &terminalId, bool keepSessionId)> failed;
        // An answer came for a surface that is gone: only a save is due.
        std::function<void()> surfaceGone;
    };

    TerminalDaemonSessions(SessionController &controller, Hooks hooks, QObject *parent = nullptr);
    // Ends the sessions created for answers still held back.
    ~TerminalDaemonSessions() override;

    // Sends the requests the workspace's pending native surfaces need.
    void reconcile(TerminalWorkspace &workspace);
    const std::set<NativeSurfaceKey> &inFlight() const { return m_inFlight; }

    // While held, answers wait and their surfaces stay pending; releasing applies them in order.
    void holdResults(bool held);
    std::size_t heldResultCount() const { return m_heldResults.size(); }

private:
    // The requests of one surface, on behalf of sessions that may go away meanwhile.
    static QCoro::Task<> createFor(QPointer<TerminalDaemonSessions> self, SessionController *controller,
                                   NativeSurfaceKey key, NativeSessionRequest request);
    static QCoro::Task<> verifyFor(QPointer<TerminalDaemonSessions> self, SessionController *controller,
                                   NativeSurfaceKey key, QString sessionId);
    void start(const NativeSurfaceKey &key, const std::optional<QString> &workingDirectory,
               const std::optional<QString> &command);
    void verify(const NativeSurfaceKey &key, const QString &sessionId);
    // An answer: applied at once, or kept while answers are held; `drop` undoes it when this object goes first.
    void deliver(std::function<void()> apply, std::function<void()> drop);
    // The key's request has come back (called just before its result is applied).
    void finish(const NativeSurfaceKey &key) { m_inFlight.erase(key); }
    // A create's result: ready, or, when its surface closed meanwhile, the session ended.
    void applyCreated(const NativeSurfaceKey &key, const QString &sessionId);
    void applyReady(const NativeSurfaceKey &key, const QString &sessionId);
    void applyFailure(const NativeSurfaceKey &key, const QString &message, bool keepSessionId);
    // The key's live workspace while it still holds the surface.
    TerminalWorkspace *liveSurfaceWorkspace(const NativeSurfaceKey &key) const;

    SessionController &m_controller;
    Hooks m_hooks;
    std::set<NativeSurfaceKey> m_inFlight;
    struct HeldResult {
        std::function<void()> apply;
        std::function<void()> drop;
    };
    bool m_held = false;
    std::vector<HeldResult> m_heldResults;
};

} // namespace Quenlark
