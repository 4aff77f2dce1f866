#pragma once
// The toast of a save that failed: "<what> not saved" with the reason and how
// it is tried again, shown once while the saves of that thing keep failing and
// again after one of them has succeeded. Main thread.

#include "notifications/AppNotifications.h"

#include <QPointer>
#include <QString>

namespace Quenlark {

class SaveFailureNotice {
public:
    // How the failed save is tried again: by the saver with the next change
    // (the session, the settings), or by the user saving the edits again,
    // which the screen keeps (a ticket, a prompt, a workflow source).
    enum class Retry { nextChange, userSaves };

    // `what` names the thing saved as the toast's title begins: "Session",
    // "Settings", "Ticket 0001-a.md".
    SaveFailureNotice(AppNotifications *notifications, QString what, Retry retry = Retry::nextChange);

    void failed(const QString &reason);
    void succeeded() { m_failing = false; }
    // A save ended: succeeded without an error, else failed with it.
    void finished(const QString &error) { error.isEmpty() ? succeeded() : failed(error); }
    bool failing() const { return m_failing; }

private:
    QPointer<AppNotifications> m_notifications;
    QString m_what;
    Retry m_retry;
    bool m_failing = false;
};

} // namespace Quenlark
