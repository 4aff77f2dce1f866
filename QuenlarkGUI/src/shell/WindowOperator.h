#pragma once
// WindowOperator: a main window's operator sidebar and engine upgrader. The
// sidebar's model exists while "settings.guiControlSidebarEnabled" is on
// (built anew each time it comes back); its expanded flag belongs to the
// window and outlives it. The upgrader works on the window's folder (the
// process's current directory for the remote shell, which has none); the
// version banner's Update button starts it, and after a successful update
// the client's version probe runs again. Main thread.

#include "commands/NavDestination.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/QuenlarkUpgrader.h"
#include "shell/VersionWarning.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <qqmlintegration.h>

namespace Quenlark {

class AppSettings;
class QuenlarkClient;
class SessionStore;

class WindowOperator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window")
    // The sidebar's model while the setting is on, else null.
    Q_PROPERTY(QObject *sidebar READ sidebarObject NOTIFY sidebarChanged)
    Q_PROPERTY(bool upgradeAvailable READ upgradeAvailable CONSTANT)
    Q_PROPERTY(bool upgrading READ upgrading NOTIFY upgradeStatusChanged)
    // The banner's status line; empty while idle.
    Q_PROPERTY(QString upgradeStatusText READ upgradeStatusText NOTIFY upgradeStatusChanged)

public:
    struct Hooks {
        std::function<SessionStore *()> store;
        std::function<NavDestination()> destination;
        std::function<void(const NavDestination &)> navigate;
        // The upgrader's children's environment; none: the application's.
        std::optional<QuenlarkUpgrader::ChildEnvironment> upgraderEnvironment;
    };

    // No client: no sidebar and no upgrader.
    WindowOperator(AppSettings &settings, QuenlarkClient *client, const QString &workspacePath, Hooks hooks,
                   QObject *parent = nullptr);

    OperatorSidebarModel *sidebar() const { return m_sidebar.data(); }
    QObject *sidebarObject() const;
    QuenlarkUpgrader *upgrader() const { return m_upgrader; }
    bool upgradeAvailable() const { return m_upgrader != nullptr; }
    bool upgrading() const;
    UpgradeStatus upgradeStatus() const;
    QString upgradeStatusText() const;

    Q_INVOKABLE void upgrade();
    Q_INVOKABLE void cancelUpgrade();
    // The window shows another destination, or holds another store.
    void destinationChanged();
    void storeChanged();

signals:
    void sidebarChanged();
    void upgradeStatusChanged();

private:
    void updateSidebar();

    AppSettings &m_settings;
    QPointer<QuenlarkClient> m_client;
    Hooks m_hooks;
    bool m_sidebarExpanded = false;
    QPointer<OperatorSidebarModel> m_sidebar;
    QuenlarkUpgrader *m_upgrader = nullptr;
};

} // namespace Quenlark
