#pragma once
// AppStateNotifications: the process-wide notice that the application's saved
// state changed (the workspace manager posts it after saving the recent
// workspaces). It carries nothing; observers re-read what they show. Main
// thread.

#include <QObject>

namespace Quenlark {

class AppStateNotifications : public QObject {
    Q_OBJECT

public:
    static AppStateNotifications &shared();

    void postStateChanged() { emit stateChanged(); }

signals:
    void stateChanged();

private:
    using QObject::QObject;
};

} // namespace Quenlark
