#include "shell/SidebarViewModel.h"

#include "commands/KeyboardShortcutSettings.h"
#include "shell/AppServices.h"

#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "gateway/OrchestratorVersion.h"
#include "gateway/QuenlarkClient.h"
#include "shell/ContentViewModel.h"
#include "shell/WindowActions.h"
#include "workspaces/TerminalWorkspace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace Quenlark {

using Kind = NavDestination::Kind;

namespace {

void copyText(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

QVariantMap menuItem(const QString &id, const QString &text, bool enabled = true, const QString &objectName = {},
                     bool destructive = false) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("text"), text},
            {QStringLiteral("enabled"), enabled}, {QStringLiteral("objectName"), objectName},
            {QStringLiteral("divider"), false},   {QStringLiteral("destructive"), destructive}};
}

QVariantMap divider() { return {{QStringLiteral("divider"), true}}; }

SidebarListRow listRow(QVariantMap fields) {
    std::string key = fields.value(QStringLiteral("kind")).toString().toStdString() + ':' +
                      fields.value(QStringLiteral("id")).toString().toStdString();
    return {std::move(fields), std::move(key)};
}

} // namespace

QHash<int, QByteArray> SidebarListRow::roleNames() { return {{RowRole, "row"}, {KindRole, "kind"}}; }

QVariant SidebarListRow::data(int role) const {
    switch (role) {
    case RowRole: return fields;
    case KindRole: return fields.value(QStringLiteral("kind"));
    default: return {};
    }
}

SidebarViewModel::SidebarViewModel(ContentViewModel *content, WindowTabs *store, WindowActions *actions,
                                   AppSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_content(content), m_store(store), m_actions(actions) {
    m_rowModel = new RowList<SidebarListRow>(
        SidebarListRow::roleNames(), [](const SidebarListRow &row, int role) { return row.data(role); }, this);
    connect(this, &SidebarViewModel::rowsChanged, this, &SidebarViewModel::queueRowRefresh);
    if (store)
        connect(store, &WindowTabs::changed, this, &SidebarViewModel::rowsChanged);
    if (content) {
        connect(content, &ContentViewModel::destinationChanged, this, &SidebarViewModel::rowsChanged);
        connect(content, &ContentViewModel::developerDebugPanelVisibleChanged, this,
                &SidebarViewModel::developerChanged);
        connect(&content->services().shortcuts(), &KeyboardShortcutSettings::revisionChanged, this,
                &SidebarViewModel::shortcutsChanged);
        if (QuenlarkClient *client = content->client()) {
            connect(client, &QuenlarkClient::orchestratorVersionChanged, this, &SidebarViewModel::versionChanged);
            connect(client, &QuenlarkClient::orchestratorVersionMeetsMinimumChanged, this,
                    &SidebarViewModel::versionChanged);
        }
    }
    connect(&m_settings, &AppSettings::developerToolsEnabledChanged, this, &SidebarViewModel::developerChanged);
    if (actions)
        connect(actions, &WindowActions::renameSurfaceRequested, this, &SidebarViewModel::beginRenameSurface);
    queueRowRefresh();
}

void SidebarViewModel::setStore(WindowTabs *store) {
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (store)
        connect(store, &WindowTabs::changed, this, &SidebarViewModel::rowsChanged);
    emit rowsChanged();
}

void SidebarViewModel::setRemoteMode(RemoteModeStatus *remote) {
    if (m_remote)
        disconnect(m_remote, nullptr, this, nullptr);
    m_remote = remote;
    if (remote)
        connect(remote, &RemoteModeStatus::changed, this, &SidebarViewModel::remoteChanged);
    emit remoteChanged();
}

bool SidebarViewModel::isSelected(const SidebarEntry &entry) const {
    return m_actions && m_actions->isSidebarWorkspaceSelected(entry);
}

void SidebarViewModel::appendFolder(std::vector<SidebarListRow> &rows, const SidebarFolder &folder, int level) const {
    const bool expanded = !m_collapsed.contains(folder.id);
    rows.push_back(listRow(QVariantMap{{QStringLiteral("kind"), QStringLiteral("folder")},
                                       {QStringLiteral("id"), folder.id},
                                       {QStringLiteral("level"), level},
                                       {QStringLiteral("title"), folder.name},
                                       {QStringLiteral("isExpanded"), expanded}}));
    if (!expanded)
        return;
    for (const auto &entry : folder.workspaces) {
        rows.push_back(
            listRow(QVariantMap{{QStringLiteral("kind"), QStringLiteral("entry")},
                                {QStringLiteral("id"), entry.id},
                                {QStringLiteral("level"), level + 1},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("preview"), entry.preview},
                                {QStringLiteral("timestamp"), entry.timestamp},
                                {QStringLiteral("isPinned"), entry.isPinned},
                                {QStringLiteral("isUnread"), entry.isUnread},
                                {QStringLiteral("isSelected"), isSelected(entry)},
                                {QStringLiteral("isTerminal"), entry.kind == SidebarEntry::Kind::terminal}}));
        appendPanes(rows, entry, level + 2);
    }
    for (const auto &child : folder.folders)
        appendFolder(rows, child, level + 1);
}

void SidebarViewModel::appendPanes(std::vector<SidebarListRow> &rows, const SidebarEntry &entry, int level) const {
    if (entry.kind != SidebarEntry::Kind::terminal || !entry.terminalId || !m_store)
        return;
    TerminalWorkspace *workspace = m_store->liveTerminalWorkspace(*entry.terminalId);
    if (!workspace)
        return;
    const QList<SurfaceID> ids = workspace->layout().surfaceIds();
    if (ids.size() < 2)
        return;
    const bool parentSelected = isSelected(entry);
    const auto &focused = workspace->focusedSurfaceId();
    for (const SurfaceID &id : ids) {
        const auto surface = workspace->surfaces().find(id);
        if (surface == workspace->surfaces().end())
            continue;
        rows.push_back(
            listRow(QVariantMap{{QStringLiteral("kind"), QStringLiteral("pane")},
                                {QStringLiteral("id"), id.text()},
                                {QStringLiteral("tabId"), entry.id},
                                {QStringLiteral("terminalId"), *entry.terminalId},
                                {QStringLiteral("level"), level},
                                {QStringLiteral("title"), surface->title},
                                {QStringLiteral("isSelected"), parentSelected && focused && *focused == id}}));
    }
}

std::vector<SidebarListRow> SidebarViewModel::listRows() const {
    std::vector<SidebarListRow> rows;
    if (!m_store)
        return rows;
    for (const auto &folder : m_store->sidebarFolders({}))
        appendFolder(rows, folder, 0);
    return rows;
}

QVariantList SidebarViewModel::rows() const {
    QVariantList list;
    for (auto &row : listRows())
        list.append(std::move(row.fields));
    return list;
}

void SidebarViewModel::queueRowRefresh() {
    if (m_rowRefreshQueued)
        return;
    m_rowRefreshQueued = true;
    QMetaObject::invokeMethod(this, &SidebarViewModel::refreshRows, Qt::QueuedConnection);
}

void SidebarViewModel::refreshRows() {
    m_rowRefreshQueued = false;
    m_rowModel->setRows(listRows());
}

QString SidebarViewModel::localTitle() const {
    return remoteVisible() ? QStringLiteral("LOCAL") : QStringLiteral("Quenlark");
}

bool SidebarViewModel::remoteVisible() const { return m_remote && m_remote->isRemoteFeatureEnabled(); }

QVariantMap SidebarViewModel::remoteStatus() const {
    const RemoteModePhase phase = m_remote ? m_remote->phase() : RemoteModePhase::signedOut;
    const RemoteStatusRow row = remoteStatusRow(phase, m_remote ? m_remote->phaseMessage() : QString());
    QVariantList tabs;
    if (m_remote)
        for (const auto &tab : m_remote->openWorkspaceTabs())
            tabs.append(
                QVariantMap{{QStringLiteral("workspaceId"), tab.workspaceId}, {QStringLiteral("name"), tab.name}});
    return {{QStringLiteral("text"), row.text},         {QStringLiteral("symbol"), row.symbol},
            {QStringLiteral("color"), row.color},       {QStringLiteral("button"), row.button},
            {QStringLiteral("listPart"), row.listPart}, {QStringLiteral("tabs"), tabs}};
}

bool SidebarViewModel::developerVisible() const { return m_settings.developerToolsEnabled(); }

bool SidebarViewModel::developerSelected() const { return m_content && m_content->developerDebugPanelVisible(); }

bool SidebarViewModel::settingsSelected() const {
    return m_content && m_content->destination().kind() == Kind::settings;
}

bool SidebarViewModel::browseSandboxesSelected() const {
    return m_content && m_content->destination().kind() == Kind::workspaces;
}

QString SidebarViewModel::engineVersionLine() const {
    QuenlarkClient *client = m_content ? m_content->client() : nullptr;
    if (!client || !client->orchestratorVersion())
        return {};
    return QStringLiteral("Quenlark ") + QString::fromStdString(*client->orchestratorVersion());
}

bool SidebarViewModel::engineVersionWarning() const {
    QuenlarkClient *client = m_content ? m_content->client() : nullptr;
    return client && client->orchestratorVersion() && client->orchestratorVersionMeetsMinimum() == false;
}

QString SidebarViewModel::newTabToolTip() const {
    const ShortcutKeyMap keys = m_content ? m_content->services().shortcuts().keyMap() : ShortcutKeyMap::defaults();
    return QStringLiteral("New Tab (") +
           QString::fromStdString(keys.text(ShortcutAction::newTerminal, ShortcutFocus::elsewhere)) + u')';
}

QString SidebarViewModel::guiVersionLine() const {
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("GUI ") + (version.isEmpty() ? QStringLiteral("0.0.1") : version);
}

void SidebarViewModel::appeared() {
    QuenlarkClient *client = m_content ? m_content->client() : nullptr;
    if (client && !client->orchestratorVersion())
        client->getOrchestratorVersion();
}

std::optional<SidebarEntry> SidebarViewModel::entry(const QString &entryId) const {
    if (!m_store)
        return std::nullopt;
    for (const auto &candidate : m_store->sidebarWorkspaces({}))
        if (candidate.id == entryId)
            return candidate;
    return std::nullopt;
}

void SidebarViewModel::toggleFolder(const QString &folderId) {
    if (!m_collapsed.remove(folderId))
        m_collapsed.insert(folderId);
    emit rowsChanged();
}

void SidebarViewModel::selectEntry(const QString &entryId) {
    if (const auto found = entry(entryId); found && m_actions)
        m_actions->navigateToSidebarWorkspace(*found);
}

void SidebarViewModel::openSettings() {
    if (m_content)
        m_content->setDestination(NavDestination(Kind::settings));
}

void SidebarViewModel::browseSandboxes() {
    if (m_content)
        m_content->setDestination(NavDestination(Kind::workspaces));
}

void SidebarViewModel::closeRemoteTab(const QString &workspaceId) {
    if (m_remote)
        m_remote->closeRemoteTab(workspaceId);
}

void SidebarViewModel::toggleDeveloperPanel() {
    if (!m_content)
        return;
    const bool visible = !m_content->developerDebugPanelVisible();
    m_content->setDeveloperDebugPanelVisible(visible);
    CategoryLogger::ui().log(LogLevel::info, "Developer debug panel toggled",
                             LogMetadata{{"visible", visible ? "true" : "false"}});
}

void SidebarViewModel::openLocalFolder(const QUrl &folder) {
    if (!m_actions || !folder.isLocalFile() || folder.toLocalFile().isEmpty())
        return;
    m_actions->openLocalFolderTab(QDir::cleanPath(folder.toLocalFile()));
}

void SidebarViewModel::newTab() {
    if (m_actions)
        m_actions->presentCommandPalette(QStringLiteral("new "));
}

void SidebarViewModel::remoteButton() {
    if (!m_remote)
        return;
    const QString button = remoteStatusRow(m_remote->phase()).button;
    if (button == QLatin1String("cancel"))
        m_remote->cancelBoot();
    else if (button == QLatin1String("signIn"))
        m_remote->signIn();
    else
        m_remote->signOut();
}

QVariantList SidebarViewModel::contextMenu(const QString &entryId) const {
    const auto found = entry(entryId);
    if (!found || found->kind != SidebarEntry::Kind::terminal || !found->terminalId || !m_store)
        return {};
    const QString id = *found->terminalId;
    QVariantList items{menuItem(QStringLiteral("pin"),
                                found->isPinned ? QStringLiteral("Unpin terminal") : QStringLiteral("Pin terminal")),
                       menuItem(QStringLiteral("rename"), QStringLiteral("Rename terminal"))};
    if (m_store->hasTerminalSurface(id))
        items << menuItem(QStringLiteral("restart"), QStringLiteral("Restart"), true,
                          QStringLiteral("sidebar.contextMenu.restart"));
    if (found->agentKind == QLatin1String("claude") || found->agentKind == QLatin1String("codex"))
        items << menuItem(QStringLiteral("forkChat"), QStringLiteral("Fork chat"), m_store->canResumeExternalAgent(id),
                          QStringLiteral("sidebar.contextMenu.forkChat"));
    items << divider()
          << menuItem(QStringLiteral("copyDirectory"), QStringLiteral("Copy working directory"),
                      found->workingDirectory.has_value() || m_store->terminalWorkingDirectory(id).has_value())
          << menuItem(QStringLiteral("copyId"), QStringLiteral("Copy workspace ID"))
          << menuItem(QStringLiteral("copySession"), QStringLiteral("Copy session ID"),
                      found->agentSessionId.has_value())
          << menuItem(QStringLiteral("copyAttach"), QStringLiteral("Copy tmux attach command"),
                      m_store->attachCommand(id).has_value())
          << divider() << menuItem(QStringLiteral("terminate"), QStringLiteral("Terminate terminal"), true, {}, true);
    return items;
}

void SidebarViewModel::triggerMenuItem(const QString &entryId, const QString &itemId) {
    const auto found = entry(entryId);
    if (!found || !found->terminalId || !m_store)
        return;
    const QString id = *found->terminalId;
    if (itemId == QLatin1String("pin")) {
        m_store->togglePinned(id);
    } else if (itemId == QLatin1String("rename")) {
        m_renameTerminalID = id;
        m_renameTerminalTitle = found->title;
        emit renameChanged();
    } else if (itemId == QLatin1String("restart")) {
        m_store->restartTerminal(id);
        if (m_content)
            m_content->setDestination(NavDestination::terminal(id));
    } else if (itemId == QLatin1String("forkChat")) {
        m_store->resumeExternalAgent(id);
    } else if (itemId == QLatin1String("copyDirectory")) {
        copyText(found->workingDirectory.value_or(m_store->terminalWorkingDirectory(id).value_or(QString())));
    } else if (itemId == QLatin1String("copyId")) {
        copyText(id);
    } else if (itemId == QLatin1String("copySession")) {
        copyText(found->agentSessionId.value_or(QString()));
    } else if (itemId == QLatin1String("copyAttach")) {
        copyText(m_store->attachCommand(id).value_or(QString()));
    } else if (itemId == QLatin1String("terminate")) {
        m_terminateTerminalID = id;
        m_terminateTerminalTitle = found->title;
        emit terminateChanged();
    }
}

void SidebarViewModel::setRenameTerminalTitle(const QString &title) {
    if (m_renameTerminalTitle == title)
        return;
    m_renameTerminalTitle = title;
    emit renameChanged();
}

void SidebarViewModel::saveRename() {
    if (m_renameTerminalID && m_store)
        m_store->renameTerminal(*m_renameTerminalID, m_renameTerminalTitle);
    cancelRename();
}

void SidebarViewModel::cancelRename() {
    if (!m_renameTerminalID && m_renameTerminalTitle.isEmpty())
        return;
    m_renameTerminalID.reset();
    m_renameTerminalTitle.clear();
    emit renameChanged();
}

void SidebarViewModel::selectPane(const QString &terminalId, const QString &surfaceId) {
    if (m_content)
        m_content->setDestination(NavDestination::terminal(terminalId));
    if (TerminalWorkspace *workspace = m_store ? m_store->liveTerminalWorkspace(terminalId) : nullptr)
        workspace->focusSurface(surfaceId);
}

void SidebarViewModel::beginRenameSurface(const QString &terminalId, const QString &surfaceId) {
    TerminalWorkspace *workspace = m_store ? m_store->liveTerminalWorkspace(terminalId) : nullptr;
    if (!workspace)
        return;
    const auto surface = workspace->surfaces().find(SurfaceID::fromString(surfaceId));
    if (surface == workspace->surfaces().end())
        return;
    m_renameSurface = SurfaceRef{terminalId, surface->id.text()};
    m_renameSurfaceTitle = surface->title;
    emit renameSurfaceChanged();
}

void SidebarViewModel::setRenameSurfaceTitle(const QString &title) {
    if (m_renameSurfaceTitle == title)
        return;
    m_renameSurfaceTitle = title;
    emit renameSurfaceChanged();
}

void SidebarViewModel::saveSurfaceRename() {
    if (m_renameSurface && m_store)
        if (TerminalWorkspace *workspace = m_store->liveTerminalWorkspace(m_renameSurface->terminalId))
            workspace->renameSurface(SurfaceID::fromString(m_renameSurface->surfaceId), m_renameSurfaceTitle);
    cancelSurfaceRename();
}

void SidebarViewModel::cancelSurfaceRename() {
    if (!m_renameSurface && m_renameSurfaceTitle.isEmpty())
        return;
    m_renameSurface.reset();
    m_renameSurfaceTitle.clear();
    emit renameSurfaceChanged();
}

QString SidebarViewModel::terminateMessage() const {
    return QStringLiteral("Terminate \"") + m_terminateTerminalTitle +
           QStringLiteral("\"? This will stop the terminal session and close the workspace. This action cannot be "
                          "undone.");
}

void SidebarViewModel::confirmTerminate() {
    if (!m_terminateTerminalID)
        return;
    const QString id = *m_terminateTerminalID;
    if (m_content && m_content->destination() == NavDestination::terminal(id))
        m_content->setDestination(NavDestination(Kind::dashboard));
    if (m_store)
        m_store->terminateTerminal(id);
    cancelTerminate();
}

void SidebarViewModel::cancelTerminate() {
    if (!m_terminateTerminalID && m_terminateTerminalTitle.isEmpty())
        return;
    m_terminateTerminalID.reset();
    m_terminateTerminalTitle.clear();
    emit terminateChanged();
}

} // namespace Quenlark
