#pragma once
// TerminalSurfaceRegistry: the terminal views that outlive the TerminalView
// showing them, by session id, so a terminal keeps its process and screen
// while its tab or pane is hidden or rebuilt; and the session id of the
// terminal that last took keyboard focus. The registry owns the views it
// holds; removing one cleans it up and hands it to the item showing it (or
// deletes it when none does). Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace Quenlark {

class TerminalSurfaceView;

class TerminalSurfaceRegistry : public QObject {
    Q_OBJECT

public:
    TerminalSurfaceView *view(const QString &sessionId) const;
    // Stores the view under the id unless one is there already (the first
    // wins); returns the stored view.
    TerminalSurfaceView *insert(const QString &sessionId, TerminalSurfaceView *view);
    bool isCurrent(const QString &sessionId, const TerminalSurfaceView *view) const;
    QStringList sessionIds() const;

    const std::optional<QString> &focusedSessionId() const { return m_focusedSessionId; }
    void setFocusedSessionId(const std::optional<QString> &sessionId) { m_focusedSessionId = sessionId; }

    // Removes the id's view and cleans it up; clears the focused id when it is this one.
    void unregister(const QString &sessionId);
    // The same, only when `view` is the one stored under the id.
    void unregisterIfCurrent(const QString &sessionId, const TerminalSurfaceView *view);
    // Removes the id's view without cleaning it up and hands it to the caller
    // (clearing the focused id when it is this one); null when there is none.
    TerminalSurfaceView *take(const QString &sessionId);
    // Removes and cleans up every view (quit).
    void tearDownAll();

private:
    void release(TerminalSurfaceView *view);

    std::map<QString, QPointer<TerminalSurfaceView>> m_views;
    std::optional<QString> m_focusedSessionId;
};

} // namespace Quenlark
