/*
 * Ties one window's sidebar model and upgrader to the settings and to the hooks the window
 * supplies. Whether an upgrader exists is decided once, in the constructor; the sidebar model
 * comes and goes through updateSidebar(), which runs at construction and on each change of its
 * setting. The other methods forward to these two objects and do nothing, or give an empty status,
 * when the one they need is absent.
 */
#include "shell/WindowOperator.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/QuenlarkUpgrader.h"

#include <QDir>

#include <qcoro/qcorotask.h>

namespace Quenlark {

WindowOperator::WindowOperator(AppSettings &settings, QuenlarkClient *client, const QString &workspacePath, Hooks hooks,
                               QObject *parent)
    : QObject(parent), m_settings(settings), m_client(client), m_hooks(std::move(hooks)) {
    if (m_client) {
        // The remote shell has no folder: its upgrader works where its client
        // does, in the process's current directory.
        const QString folder = workspacePath.isEmpty() ? QDir::currentPath() : workspacePath;
        m_upgrader = new QuenlarkUpgrader(folder, m_hooks.upgraderEnvironment, this);
        connect(m_upgrader, &QuenlarkUpgrader::statusChanged, this, &WindowOperator::upgradeStatusChanged);
        // The client is held by a QPointer, so it is tested again here: it may be gone by the time
        // the upgrade ends.
        connect(m_upgrader, &QuenlarkUpgrader::finished, this, [this] {
            if (m_client && m_upgrader->status().kind == QuenlarkUpgrader::Status::Kind::succeeded)
                m_client->getOrchestratorVersion();
        });
    }
    connect(&m_settings, &AppSettings::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(SettingsKey::guiControlSidebarEnabled))
            updateSidebar();
    });
    // The signal brings later changes alone, so the value already stored is applied here.
    updateSidebar();
}

QObject *WindowOperator::sidebarObject() const { return m_sidebar.data(); }

bool WindowOperator::upgrading() const { return m_upgrader && m_upgrader->upgrading(); }

UpgradeStatus WindowOperator::upgradeStatus() const {
    if (!m_upgrader)
        return {};
    const QuenlarkUpgrader::Status &status = m_upgrader->status();
    using From = QuenlarkUpgrader::Status::Kind;
    using To = UpgradeStatus::Kind;
    // Idle leaves the switch and gets the same default status as a window with no upgrader;
    // upgradeAvailable() tells the two apart.
    switch (status.kind) {
    case From::running: return {To::running, status.text};
    case From::failed: return {To::failed, status.text};
    case From::succeeded: return {To::succeeded, status.text};
    case From::idle: break;
    }
    return {};
}

QString WindowOperator::upgradeStatusText() const {
    // The qualifier is needed: unqualified, the name would find this method, which takes no
    // argument.
    return Quenlark::upgradeStatusText(upgradeStatus()).value_or(QString());
}

void WindowOperator::upgrade() {
    if (m_upgrader)
        m_upgrader->upgrade();
}

void WindowOperator::cancelUpgrade() {
    if (m_upgrader)
        m_upgrader->cancel();
}

void WindowOperator::destinationChanged() {
    if (m_sidebar && m_hooks.destination)
        m_sidebar->setDestination(m_hooks.destination());
}

void WindowOperator::storeChanged() {
    if (m_sidebar && m_hooks.store)
        m_sidebar->setStore(m_hooks.store());
}

void WindowOperator::updateSidebar() {
    const bool shown = m_client && m_settings.boolValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled));
    // Wanted and existing already agree, so the model is kept and no signal goes out.
    if (shown == !m_sidebar.isNull())
        return;
    if (m_sidebar) {
        // Bindings may still be using the model during this call, so its deletion waits for the
        // event loop. The pointer is cleared at once, because sidebarChanged() below makes readers
        // fetch it again and they must get null.
        m_sidebar->deleteLater();
        m_sidebar.clear();
    } else {
        OperatorSidebarModel::Services services;
        services.navigate = m_hooks.navigate;
        QPointer self(this);
        services.expandedChanged = [self](bool expanded) {
            if (self)
                self->m_sidebarExpanded = expanded;
        };
        // Reaching this branch means shown is true, so m_client is not null here.
        m_sidebar = new OperatorSidebarModel(m_hooks.store ? m_hooks.store() : nullptr, *m_client,
                                             m_hooks.destination ? m_hooks.destination()
                                                                 : NavDestination(NavDestination::Kind::home),
                                             std::move(services), m_sidebarExpanded, this);
    }
    emit sidebarChanged();
}

} // namespace Quenlark
