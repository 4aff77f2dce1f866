#include "shell/SessionStoreTabs.h"

#include "workspaces/SessionStore.h"
#include "workspaces/SidebarWorkspace.h"

namespace Quenlark {

namespace {

SidebarEntry entryOf(const SidebarWorkspace &row) {
    SidebarEntry entry;
    entry.id = row.id;
    entry.kind = row.kind == SidebarWorkspaceKind::run ? SidebarEntry::Kind::run : SidebarEntry::Kind::terminal;
    entry.terminalId = row.terminalId;
    entry.runId = row.runId;
    entry.title = row.title;
    entry.preview = row.preview;
    entry.timestamp = row.timestamp;
    entry.isPinned = row.isPinned;
    entry.isUnread = row.isUnread;
    entry.workingDirectory = row.workingDirectory;
    if (row.agentKind)
        entry.agentKind = QString::fromStdString(ExternalAgent::rawValue(*row.agentKind));
    entry.agentSessionId = row.agentSessionId;
    return entry;
}

SidebarFolder folderOf(const SidebarWorkspaceFolder &folder) {
    SidebarFolder result{folder.id, folder.name, folder.path, {}, {}};
    for (const auto &child : folder.folders)
        result.folders.push_back(folderOf(child));
    for (const auto &row : folder.workspaces)
        result.workspaces.push_back(entryOf(row));
    return result;
}

} // namespace

SessionStoreTabs::SessionStoreTabs(std::shared_ptr<SessionStore> store, QObject *parent)
    : WindowTabs(parent), m_store(std::move(store)) {
    connect(m_store.get(), &SessionStore::tabsChanged, this, &WindowTabs::changed);
}

QString SessionStoreTabs::workingDirectory() const { return m_store->workingDirectory(); }

std::optional<QString> SessionStoreTabs::terminalWorkingDirectory(const QString &terminalId) const {
    return m_store->terminalWorkingDirectory(terminalId);
}

std::optional<QString> SessionStoreTabs::terminalTitle(const QString &terminalId) const {
    for (const auto &record : m_store->terminalTabs())
        if (record.terminalId == terminalId)
            return record.title;
    return std::nullopt;
}

std::optional<QString> SessionStoreTabs::terminalCommand(const QString &terminalId) const {
    for (const auto &record : m_store->terminalTabs())
        if (record.terminalId == terminalId)
            return record.command.value_or(QString());
    return std::nullopt;
}

QString SessionStoreTabs::addTerminal(const QString &title, const QString &workingDirectory, const QString &command) {
    return m_store->addTerminal(title, workingDirectory, command);
}

QString SessionStoreTabs::addBrowser(const QString &workingDirectory) {
    return m_store->addBrowser({}, {}, workingDirectory);
}

QString SessionStoreTabs::launchExternalAgent(const QString &title, const QString &binary,
                                              const QString &workingDirectory) {
    return m_store->launchExternalAgent(title, binary, workingDirectory);
}

QString SessionStoreTabs::ensureTerminalTab() { return m_store->ensureTerminalTab(); }

TerminalWorkspace *SessionStoreTabs::terminalWorkspace(const QString &terminalId) {
    const auto &live = m_store->terminalWorkspaces();
    if (const auto found = live.find(terminalId); found != live.end())
        return found->second;
    // Built only for a tab the store holds, never for a stray id.
    if (!terminalTitle(terminalId))
        return nullptr;
    return m_store->ensureTerminalWorkspace(terminalId);
}

TerminalWorkspace *SessionStoreTabs::liveTerminalWorkspace(const QString &terminalId) const {
    const auto &live = m_store->terminalWorkspaces();
    const auto found = live.find(terminalId);
    return found == live.end() ? nullptr : found->second;
}

std::vector<SidebarEntry> SessionStoreTabs::sidebarWorkspaces(const QString &query) const {
    std::vector<SidebarEntry> entries;
    for (const auto &row : m_store->sidebarWorkspaces(query))
        entries.push_back(entryOf(row));
    return entries;
}

std::vector<SidebarFolder> SessionStoreTabs::sidebarFolders(const QString &query) const {
    std::vector<SidebarFolder> folders;
    for (const auto &folder : m_store->sidebarFolders(query))
        folders.push_back(folderOf(folder));
    return folders;
}

void SessionStoreTabs::terminateTerminal(const QString &terminalId) { m_store->terminateTerminal(terminalId); }
bool SessionStoreTabs::restartTerminal(const QString &terminalId) { return m_store->restartTerminal(terminalId); }
bool SessionStoreTabs::hasTerminalSurface(const QString &terminalId) const {
    return m_store->hasTerminalSurface(terminalId);
}
void SessionStoreTabs::togglePinned(const QString &terminalId) { m_store->toggleTerminalPin(terminalId); }
void SessionStoreTabs::renameTerminal(const QString &terminalId, const QString &title) {
    m_store->renameTerminal(terminalId, title);
}
bool SessionStoreTabs::canResumeExternalAgent(const QString &terminalId) const {
    return m_store->canResumeExternalAgent(terminalId);
}
void SessionStoreTabs::resumeExternalAgent(const QString &terminalId) { m_store->resumeExternalAgent(terminalId); }
std::optional<QString> SessionStoreTabs::attachCommand(const QString &terminalId) const {
    return m_store->attachCommand(terminalId);
}

void SessionStoreTabs::addRunTab(const QString &runId, const std::optional<QString> &title,
                                 const std::optional<QString> &preview) {
    m_store->addRunTab(runId, title, preview);
}
void SessionStoreTabs::closeRunTab(const QString &runId) { m_store->closeRunTab(runId); }
void SessionStoreTabs::syncRunTabs(const std::vector<RunSummary> &runs) { m_store->syncRunTabs(runs); }
void SessionStoreTabs::updateRunTab(const RunSummary &run) { m_store->updateRunTab(run); }

std::vector<WindowTabs::RunTab> SessionStoreTabs::runTabs() const {
    std::vector<RunTab> tabs;
    for (const auto &tab : m_store->runTabs())
        tabs.push_back({tab.runId, tab.title, tab.preview});
    return tabs;
}

} // namespace Quenlark
