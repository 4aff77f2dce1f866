/*
 * Holds a window's terminal and run tabs in two in-memory lists and derives the sidebar's rows
 * from them on demand. The methods that alter a list emit changed() afterwards, and stay silent
 * when there was nothing to alter. Rows are built afresh on each read, so no derived state has to
 * be kept in step. sidebarFolders() groups what sidebarWorkspaces() returns, so both share one
 * filter and one order.
 */
#include "shell/WindowTabList.h"

#include "models/RunStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <map>

namespace Quenlark {

namespace {

// The states in which syncRunTabs() gives a run a tab of its own accord.
bool isActive(RunStatus status) {
    return status == RunStatus::running || status == RunStatus::waitingApproval || status == RunStatus::waitingEvent ||
           status == RunStatus::waitingTimer;
}

// A blank query matches every entry. Title and preview are searched, so a terminal without a
// command is also found by its folder, which is then its preview.
bool matches(const SidebarEntry &entry, const QString &query) {
    const QString q = query.trimmed();
    return q.isEmpty() || entry.title.contains(q, Qt::CaseInsensitive) ||
           entry.preview.contains(q, Qt::CaseInsensitive);
}

QString folderName(const QString &path) {
    // Cleaning drops a trailing slash, which would leave an empty file name: "/w/app/" gives
    // "app". The root has no name and is returned as the path itself.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

QString runTabTitle(const QString &runId, const std::optional<QString> &workflowName) {
    // A blank name counts as none; the title then uses the first eight characters of the id.
    if (workflowName && !workflowName->trimmed().isEmpty())
        return *workflowName;
    return QStringLiteral("Run ") + runId.left(8);
}

QString relativeAgeText(std::chrono::seconds age) {
    // A stamp ahead of the current time counts as zero seconds old. The units below round down: 59
    // gives "59s", 119 gives "1m", 7199 gives "1h" and 172799 gives "1d".
    const auto seconds = std::max<std::int64_t>(0, age.count());
    if (seconds < 60)
        return QString::number(seconds) + u's';
    if (seconds < 3600)
        return QString::number(seconds / 60) + u'm';
    if (seconds < 86400)
        return QString::number(seconds / 3600) + u'h';
    return QString::number(seconds / 86400) + u'd';
}

WindowTabList::WindowTabList(QString workingDirectory, QObject *parent)
    : WindowTabs(parent), m_workingDirectory(std::move(workingDirectory)) {}

// The pointer leads into the vector, so it must not be kept across a call that adds or removes a
// tab.
WindowTabList::TerminalTab *WindowTabList::findTerminal(const QString &terminalId) {
    for (auto &tab : m_terminals)
        if (tab.id == terminalId)
            return &tab;
    return nullptr;
}

const WindowTabList::TerminalTab *WindowTabList::findTerminal(const QString &terminalId) const {
    // Shares the search above; casting const away is sound because the search changes nothing.
    return const_cast<WindowTabList *>(this)->findTerminal(terminalId);
}

std::optional<QString> WindowTabList::terminalWorkingDirectory(const QString &terminalId) const {
    const TerminalTab *tab = findTerminal(terminalId);
    if (!tab || tab->workingDirectory.trimmed().isEmpty())
        return std::nullopt;
    return tab->workingDirectory.trimmed();
}

std::optional<QString> WindowTabList::terminalTitle(const QString &terminalId) const {
    const TerminalTab *tab = findTerminal(terminalId);
    return tab ? std::optional(tab->title) : std::nullopt;
}

// An unknown id gives no value, while a known tab without a command gives an empty string.
std::optional<QString> WindowTabList::terminalCommand(const QString &terminalId) const {
    const TerminalTab *tab = findTerminal(terminalId);
    return tab ? std::optional(tab->command) : std::nullopt;
}

// All kinds of terminal tab are added here. The id and the stamp are set here whatever the caller
// passed, and a blank title or folder gets a default.
QString WindowTabList::addTab(TerminalTab tab) {
    ++m_terminalsMade;
    tab.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Counts the tabs open before this one is inserted: with two open, the next is "Terminal 3".
    if (tab.title.trimmed().isEmpty())
        tab.title = QStringLiteral("Terminal ") + QString::number(m_terminals.size() + 1);
    else
        tab.title = tab.title.trimmed();
    if (tab.workingDirectory.trimmed().isEmpty())
        tab.workingDirectory = m_workingDirectory;
    tab.stamp = Clock::now();
    // Copied first, because the tab is moved into the list on the next line.
    const QString id = tab.id;
    // New tabs go to the front, which is the one ensureTerminalTab() returns.
    m_terminals.insert(m_terminals.begin(), std::move(tab));
    emit changed();
    return id;
}

QString WindowTabList::addTerminal(const QString &title, const QString &workingDirectory, const QString &command) {
    // The values follow the order of the struct's fields; the empty id and stamp are placeholders
    // for addTab().
    return addTab({{}, title, workingDirectory, command, false, false, 0, {}});
}

QString WindowTabList::addBrowser(const QString &workingDirectory) {
    return addTab({{}, QStringLiteral("Browser"), workingDirectory, {}, false, true, 0, {}});
}

QString WindowTabList::launchExternalAgent(const QString &title, const QString &binary,
                                           const QString &workingDirectory) {
    // The agent's binary is stored as the tab's command, so it also serves as the sidebar preview.
    return addTab({{}, title, workingDirectory, binary, false, false, 0, {}});
}

QString WindowTabList::ensureTerminalTab() {
    if (!m_terminals.empty())
        return m_terminals.front().id;
    return addTerminal({}, {}, {});
}

std::vector<SidebarEntry> WindowTabList::sidebarWorkspaces(const QString &query) const {
    // One reading of the clock serves all rows, so their ages agree with each other.
    const auto now = Clock::now();
    auto age = [now](Clock::time_point stamp) {
        return relativeAgeText(std::chrono::duration_cast<std::chrono::seconds>(now - stamp));
    };
    std::vector<SidebarEntry> entries;
    for (const auto &run : m_runs) {
        SidebarEntry entry;
        // The prefix keeps run and terminal ids apart in one list; the bare id stays in runId or
        // terminalId.
        entry.id = QStringLiteral("run:") + run.runId;
        entry.kind = SidebarEntry::Kind::run;
        entry.runId = run.runId;
        entry.title = run.title;
        entry.preview = run.preview;
        entry.timestamp = age(run.stamp);
        if (matches(entry, query))
            entries.push_back(std::move(entry));
    }
    // Pointers are sorted and not the tabs, so m_terminals keeps its order and unpinning returns a
    // tab to its old place.
    std::vector<const TerminalTab *> terminals;
    for (const auto &tab : m_terminals)
        terminals.push_back(&tab);
    // Stability keeps the stored order within both groups: A, B pinned, C, D pinned gives B, D, A,
    // C.
    std::stable_sort(terminals.begin(), terminals.end(),
                     [](const TerminalTab *a, const TerminalTab *b) { return a->isPinned && !b->isPinned; });
    for (const TerminalTab *tab : terminals) {
        SidebarEntry entry;
        entry.id = QStringLiteral("terminal:") + tab->id;
        entry.terminalId = tab->id;
        entry.title = tab->title;
        entry.preview = tab->command.isEmpty() ? tab->workingDirectory : tab->command;
        entry.timestamp = age(tab->stamp);
        entry.isPinned = tab->isPinned;
        entry.workingDirectory = tab->workingDirectory;
        if (matches(entry, query))
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<SidebarFolder> WindowTabList::sidebarFolders(const QString &query) const {
    std::vector<SidebarFolder> folders;
    SidebarFolder runs{QStringLiteral("runs"), QStringLiteral("Runs"), QString(), {}, {}};
    // Keyed by path, so the folders come out in path order and not by age; inside a folder the
    // order of sidebarWorkspaces() is kept.
    std::map<QString, SidebarFolder> byDirectory;
    for (auto &entry : sidebarWorkspaces(query)) {
        if (entry.kind == SidebarEntry::Kind::run) {
            runs.workspaces.push_back(std::move(entry));
            continue;
        }
        // Cleaning puts "/w/app" and "/w/app/" into one folder. An entry without a folder goes
        // under the window's.
        const QString path = QDir::cleanPath(entry.workingDirectory.value_or(m_workingDirectory));
        // An existing folder is left untouched by this call, so the row is filled in just for the
        // first entry of a path.
        auto [it, added] = byDirectory.try_emplace(path);
        if (added)
            it->second = SidebarFolder{path, folderName(path), path, {}, {}};
        it->second.workspaces.push_back(std::move(entry));
    }
    // Runs come first, and their folder is left out when it would be empty.
    if (!runs.workspaces.empty())
        folders.push_back(std::move(runs));
    for (auto &[path, folder] : byDirectory)
        folders.push_back(std::move(folder));
    return folders;
}

void WindowTabList::terminateTerminal(const QString &terminalId) {
    const auto it = std::find_if(m_terminals.begin(), m_terminals.end(),
                                 [&](const TerminalTab &tab) { return tab.id == terminalId; });
    if (it == m_terminals.end())
        return;
    m_terminals.erase(it);
    emit changed();
}

bool WindowTabList::restartTerminal(const QString &terminalId) {
    TerminalTab *tab = findTerminal(terminalId);
    // An unknown id and a browser tab are both refused, without a signal.
    if (!tab || tab->isBrowser)
        return false;
    // Nothing is restarted here: the count goes up, and a listener to changed() can see through
    // restartGeneration() that it has.
    ++tab->restarts;
    emit changed();
    return true;
}

int WindowTabList::restartGeneration(const QString &terminalId) const {
    const TerminalTab *tab = findTerminal(terminalId);
    return tab ? tab->restarts : 0;
}

bool WindowTabList::hasTerminalSurface(const QString &terminalId) const {
    const TerminalTab *tab = findTerminal(terminalId);
    return tab && !tab->isBrowser;
}

void WindowTabList::togglePinned(const QString &terminalId) {
    TerminalTab *tab = findTerminal(terminalId);
    if (!tab)
        return;
    tab->isPinned = !tab->isPinned;
    // Pinning or unpinning also resets the age shown in the sidebar.
    tab->stamp = Clock::now();
    emit changed();
}

void WindowTabList::renameTerminal(const QString &terminalId, const QString &title) {
    TerminalTab *tab = findTerminal(terminalId);
    const QString trimmed = title.trimmed();
    // A blank title keeps the old one, and a title equal to the present one sends no signal.
    if (!tab || trimmed.isEmpty() || tab->title == trimmed)
        return;
    tab->title = trimmed;
    emit changed();
}

void WindowTabList::addRunTab(const QString &runId, const std::optional<QString> &title,
                              const std::optional<QString> &preview) {
    const auto it =
        std::find_if(m_runs.begin(), m_runs.end(), [&](const RunTabRow &row) { return row.runId == runId; });
    // An absent or empty title falls back to the one made from the id, an absent or empty preview
    // to a fixed text.
    RunTabRow row{runId, title && !title->isEmpty() ? *title : runTabTitle(runId, std::nullopt),
                  preview && !preview->isEmpty() ? *preview : QStringLiteral("Workflow run"), Clock::now()};
    // The old row is replaced, so a run opened again moves to the front with a new age and does
    // not appear twice.
    if (it != m_runs.end())
        m_runs.erase(it);
    m_runs.insert(m_runs.begin(), std::move(row));
    emit changed();
}

void WindowTabList::closeRunTab(const QString &runId) {
    const auto it =
        std::find_if(m_runs.begin(), m_runs.end(), [&](const RunTabRow &row) { return row.runId == runId; });
    if (it == m_runs.end())
        return;
    m_runs.erase(it);
    emit changed();
}

// Adds tabs for active runs that have none. It does not remove or refresh existing ones: a run
// that has ended keeps its tab until closeRunTab(), and updateRunTab() renews the texts.
void WindowTabList::syncRunTabs(const std::vector<RunSummary> &runs) {
    bool added = false;
    for (const auto &run : runs) {
        const QString runId = QString::fromStdString(run.runId);
        // The search covers rows added earlier in this loop, so a run listed twice still gets one
        // tab.
        if (!isActive(run.status) ||
            std::any_of(m_runs.begin(), m_runs.end(), [&](const RunTabRow &row) { return row.runId == runId; }))
            continue;
        const auto name = run.workflowName ? std::optional(QString::fromStdString(*run.workflowName)) : std::nullopt;
        // Appended, unlike in addRunTab(), so tabs found by a sync do not push the existing ones
        // down.
        m_runs.push_back(
            {runId, runTabTitle(runId, name), QString::fromUtf8(RunStatuses::label(run.status).data()), Clock::now()});
        added = true;
    }
    // One signal covers the whole batch.
    if (added)
        emit changed();
}

// Refreshes the tab of a run if it has one; a run without a tab is ignored. The title is derived
// again from the workflow name, so one given to addRunTab() is replaced.
void WindowTabList::updateRunTab(const RunSummary &run) {
    const QString runId = QString::fromStdString(run.runId);
    for (auto &row : m_runs) {
        if (row.runId != runId)
            continue;
        const auto name = run.workflowName ? std::optional(QString::fromStdString(*run.workflowName)) : std::nullopt;
        const QString title = runTabTitle(runId, name);
        const QString preview = QString::fromUtf8(RunStatuses::label(run.status).data());
        // Repeated summaries with the same texts stop here, so listeners are not woken for
        // nothing. The stamp is left alone even when the texts change, so the age still counts
        // from when the tab was added.
        if (row.title == title && row.preview == preview)
            return;
        row.title = title;
        row.preview = preview;
        emit changed();
        return;
    }
}

std::vector<WindowTabs::RunTab> WindowTabList::runTabs() const {
    std::vector<RunTab> tabs;
    for (const auto &row : m_runs)
        tabs.push_back({row.runId, row.title, row.preview});
    return tabs;
}

} // namespace Quenlark
