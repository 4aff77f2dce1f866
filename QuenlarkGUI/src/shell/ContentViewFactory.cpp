#include "shell/ContentViewFactory.h"

#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/WindowSessionStore.h"

#include "foundation/CategoryLogger.h"
#include "gateway/QuenlarkClient.h"

namespace Quenlark {

void ContentViewFactory::setWorkspaceManager(WorkspaceManager *manager) {
    if (m_manager == manager)
        return;
    m_manager = manager;
    m_services = manager ? manager->services() : nullptr;
    emit workspaceManagerChanged();
}

void ContentViewFactory::setRemoteMode(RemoteModeStatus *remote) {
    if (m_remoteMode == remote)
        return;
    m_remoteMode = remote;
    emit remoteModeChanged();
}

ContentViewModel *ContentViewFactory::create(const QString &workspacePath, const QString &initialCase, QObject *owner) {
    if (!m_services) {
        CategoryLogger::ui().log(LogLevel::error, "A window was asked for before the application's services");
        return nullptr;
    }
    const auto initial = NavDestination::fromCaseName(initialCase).value_or(NavDestination());
    auto *client =
        new QuenlarkClient(workspacePath.isEmpty() ? std::nullopt : std::optional(workspacePath.toStdString()));
    auto *model = new ContentViewModel(*m_services, workspacePath, initial, client, owner);
    client->setParent(model);
    model->setRemoteMode(m_remoteMode);
    model->setSessionStore(windowSessionStore(*m_services, workspacePath));
    return model;
}

} // namespace Quenlark
