#pragma once
// TerminalWorkspaceRoute: how one terminal tab's view gets its live
// workspace: the store's workspace for the tab when it is already built, and
// the one the store builds (or restores) when the view first comes on screen.
// Kept from then on. Main thread.

#include "workspaces/TerminalWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class SessionStore;

class TerminalWorkspaceRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's SessionStore.
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString terminalId READ terminalId WRITE setTerminalId NOTIFY terminalIdChanged)
    Q_PROPERTY(Quenlark::TerminalWorkspace *workspace READ workspace NOTIFY workspaceChanged)

public:
    using QObject::QObject;

    QObject *storeObject() const;
    void setStore(QObject *store);
    const QString &terminalId() const { return m_terminalId; }
    void setTerminalId(const QString &terminalId);
    // The kept workspace, else the store's live one, else none.
    TerminalWorkspace *workspace() const;

    // The view came on screen: asks the store to build the workspace and keeps it.
    Q_INVOKABLE void obtain();

signals:
    void storeChanged();
    void terminalIdChanged();
    void workspaceChanged();

private:
    QPointer<SessionStore> m_store;
    QString m_terminalId;
    QPointer<TerminalWorkspace> m_workspace;
};

} // namespace Quenlark
