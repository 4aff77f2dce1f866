#pragma once
// The toast of a save that failed: "<what> not saved" with the reason, shown
// once while the saves of that thing keep failing and again after one of them
// has succeeded. The saver retries with its next change. Main thread.

#include "notifications/AppNotifications.h"

#include <QPointer>
#include <QString>

namespace Quenlark {

class SaveFailureNotice {
public:
    // `what` names the thing saved as the toast's title begins: "Session",
    // "Settings", "Ticket 0001-a.md".
    SaveFailureNotice(AppNotifications *notifications, QString what);

    void failed(const QString &reason);
    void succeeded() { m_failing = false; }
    bool failing() const { return m_failing; }

private:
    QPointer<AppNotifications> m_notifications;
    QString m_what;
    bool m_failing = false;
};

} // namespace Quenlark
