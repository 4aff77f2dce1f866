#include "shell/ContentViewModel.h"

#include "foundation/CategoryLogger.h"
#include "gateway/QuenlarkClient.h"
#include "runs/RunSnapshotsViewModel.h"
#include "shell/DetailScreens.h"
#include "shell/RunScreens.h"
#include "shell/VersionWarning.h"
#include "shell/WindowSessionStore.h"
#include "workspaces/SessionStore.h"

namespace Quenlark {

ContentViewModel::ContentViewModel(QString workspacePath, NavDestination initialDestination, QuenlarkClient *client,
                                   QObject *parent)
    : QObject(parent), m_workspacePath(std::move(workspacePath)), m_client(client),
      m_bootstrap(new BootstrapStage(this)), m_keyboard(new WindowKeyboardLayer(this)),
      m_destination(std::move(initialDestination)) {
    m_keyboard->setContent(this);
    if (client) {
        connect(client, &QuenlarkClient::orchestratorVersionChanged, this, &ContentViewModel::versionWarningChanged);
        connect(client, &QuenlarkClient::orchestratorVersionMeetsMinimumChanged, this,
                &ContentViewModel::versionWarningChanged);
    }
    rebuildScreenModel();
}

void ContentViewModel::rebuildScreenModel() {
    if (m_screenModel)
        m_screenModel->deleteLater();
    m_screenModel = makeDetailScreenModel(*this, m_destination);
}

void ContentViewModel::showRunSnapshots(const QString &runId) {
    if (m_runSnapshotsSheet)
        m_runSnapshotsSheet->deleteLater();
    m_runSnapshotsSheet = makeRunSnapshotsSheet(*this, runId);
    emit runSnapshotsSheetChanged();
}

void ContentViewModel::closeRunSnapshots() {
    if (!m_runSnapshotsSheet)
        return;
    m_runSnapshotsSheet->deleteLater();
    m_runSnapshotsSheet.clear();
    emit runSnapshotsSheetChanged();
}

QObject *ContentViewModel::sessionStoreObject() const { return m_sessionStore.get(); }

QuenlarkClient *ContentViewModel::client() const { return static_cast<QuenlarkClient *>(m_client.data()); }

QUrl ContentViewModel::screenSource() const { return detailScreenSource(m_destination.kind()); }

QString ContentViewModel::detailIdentity() const {
    return m_destination.key() + u':' + QString::number(m_detailRefreshNonce);
}

void ContentViewModel::setDestination(const NavDestination &destination) {
    if (destination == m_destination) {
        // A history step onto the shown destination still ends the step.
        m_history.recordNavigation(destination);
        return;
    }
    m_destination = destination;
    CategoryLogger::ui().log(LogLevel::debug, "Navigate to " + destination.title().toStdString());
    m_history.recordNavigation(destination);
    rebuildScreenModel();
    emit destinationChanged();
    emit detailIdentityChanged();
    emit historyChanged();
}

bool ContentViewModel::navigate(const QString &caseName) {
    const auto destination = NavDestination::fromCaseName(caseName);
    if (!destination)
        return false;
    setDestination(*destination);
    return true;
}

void ContentViewModel::openTerminal(const QString &terminalId) { setDestination(NavDestination::terminal(terminalId)); }

void ContentViewModel::openTerminalCommand(const QString &binary, const QString &workingDirectory,
                                           const QString &name) {
    setDestination(NavDestination::terminalCommand(binary, workingDirectory, name));
}

void ContentViewModel::openLiveRun(const QString &runId, const QString &nodeId) {
    setDestination(NavDestination::liveRun(runId, nodeId.isEmpty() ? std::nullopt : std::optional(nodeId)));
}

void ContentViewModel::openRunInspect(const QString &runId, const QString &workflowName) {
    setDestination(
        NavDestination::runInspect(runId, workflowName.isEmpty() ? std::nullopt : std::optional(workflowName)));
}

void ContentViewModel::goBack() {
    if (const auto destination = m_history.goBack())
        setDestination(*destination);
    emit historyChanged();
}

void ContentViewModel::goForward() {
    if (const auto destination = m_history.goForward())
        setDestination(*destination);
    emit historyChanged();
}

void ContentViewModel::refreshDetail() {
    ++m_detailRefreshNonce;
    rebuildScreenModel();
    emit detailIdentityChanged();
}

void ContentViewModel::startBootstrap() { m_bootstrap->start(client()); }

void ContentViewModel::setActiveTerminal(const QString &terminalId, ToolbarWorkspace *workspace) {
    if (m_activeTerminalId == terminalId && m_toolbarWorkspace == workspace)
        return;
    m_activeTerminalId = terminalId;
    m_toolbarWorkspace = workspace;
    emit activeTerminalChanged();
}

bool ContentViewModel::showVersionWarning() const {
    const QuenlarkClient *engine = client();
    if (!engine)
        return false;
    return shouldShowVersionWarning(m_versionWarningAllowed, engine->orchestratorVersion(),
                                    engine->orchestratorVersionMeetsMinimum());
}

QString ContentViewModel::installedVersion() const {
    const QuenlarkClient *engine = client();
    if (!engine || !engine->orchestratorVersion())
        return {};
    return QString::fromStdString(*engine->orchestratorVersion());
}

QString ContentViewModel::requiredVersion() const { return QString::fromLatin1(requiredEngineVersion); }

QString ContentViewModel::versionWarningText() const {
    return Quenlark::versionWarningText(installedVersion(), requiredVersion());
}

void ContentViewModel::setVersionWarningAllowed(bool allowed) {
    if (m_versionWarningAllowed == allowed)
        return;
    m_versionWarningAllowed = allowed;
    emit versionWarningChanged();
}

ContentViewModel *ContentViewFactory::create(const QString &workspacePath, const QString &initialCase, QObject *owner) {
    const auto initial = NavDestination::fromCaseName(initialCase).value_or(NavDestination());
    auto *client =
        new QuenlarkClient(workspacePath.isEmpty() ? std::nullopt : std::optional(workspacePath.toStdString()));
    auto *model = new ContentViewModel(workspacePath, initial, client, owner);
    client->setParent(model);
    model->setSessionStore(windowSessionStore(workspacePath));
    return model;
}

} // namespace Quenlark
