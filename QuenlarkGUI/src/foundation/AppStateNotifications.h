#pragma once
// AppStateNotifications: the notice that the application's saved state
// changed (the workspace manager posts it after saving the recent
// workspaces). It carries nothing; observers re-read what they show. The
// composition root owns the process's one. Main thread.

#include <QObject>

namespace Quenlark {

class AppStateNotifications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void postStateChanged() { emit stateChanged(); }

signals:
    void stateChanged();
};

} // namespace Quenlark
