/*
 * Turns the session store's contents into four row lists for views: terminal tabs, run tabs, the
 * flat sidebar and the sidebar as folders. A change calls queueRefresh, which gathers repeated
 * requests into one later refresh; that fetches the contents once and sets the rows of all four
 * lists. Each row pairs its values with a string key, and its role names and data function tell a
 * view what can be read from it. Folder trees are flattened into rows with a depth, since the
 * lists are not nested.
 */
#include "workspaces/SessionTabLists.h"

#include "workspaces/SidebarListing.h"

#include "foundation/RoleValues.h"

#include <QMetaObject>

#include <set>

namespace Quenlark {

namespace {

// No agent kind becomes an invalid QVariant rather than an empty string.
QVariant roleValue(const std::optional<ExternalAgentKind> &kind) {
    return kind ? QVariant(QString::fromStdString(ExternalAgent::rawValue(*kind))) : QVariant();
}

// Passes on the clock's tick count since its epoch. The namespace must be spelled out, because the
// overloads in this unnamed namespace hide the outer ones from a plain call.
QVariant roleValue(TimePointMs time) { return Quenlark::roleValue(std::int64_t(time.time_since_epoch().count())); }

// Walks depth first: the folder, its subfolders, then its own workspaces one level deeper. Folder
// A with workspace y and subfolder B with workspace x gives A at 0, B at 1, x at 2 and y at 1. The
// prefixes keep folder keys apart from row keys, and the path in a row key keeps one workspace
// listed under two folders distinct.
void flatten(const std::vector<SidebarWorkspaceFolder> &folders, int depth, std::vector<SidebarFolderRow> &out) {
    for (const auto &folder : folders) {
        out.push_back({true, depth, folder.name, folder.path, std::nullopt, "folder:" + folder.path.toStdString()});
        flatten(folder.folders, depth + 1, out);
        for (const auto &row : folder.workspaces)
            out.push_back({false, depth + 1, row.title, folder.path, row,
                           "row:" + folder.path.toStdString() + "\n" + row.id.toStdString()});
    }
}

// The rows of the values, the first of each id only.
template <typename Row, typename Value, typename Id>
std::vector<Row> uniqueRows(const std::vector<Value> &values, Id id) {
    std::vector<Row> rows;
    std::set<std::string> seen;
    // The set takes a copy of the key before the row takes the string itself. Order is kept: ids
    // a, b, a give the rows a and b.
    for (const auto &value : values)
        if (std::string key = id(value).toStdString(); seen.insert(key).second)
            rows.push_back({value, std::move(key)});
    return rows;
}

} // namespace

QHash<int, QByteArray> TerminalTabRow::roleNames() {
    return {{TerminalIdRole, "terminalId"}, {TitleRole, "title"},         {PreviewRole, "preview"},
            {IsPinnedRole, "isPinned"},     {RootKindRole, "rootKind"},   {WorkingDirectoryRole, "workingDirectory"},
            {SessionIdRole, "sessionId"},   {AgentKindRole, "agentKind"}, {BackendRole, "backend"},
            {TimestampRole, "timestamp"}};
}

QVariant TerminalTabRow::data(int role) const {
    switch (role) {
    case TerminalIdRole: return record.terminalId;
    case TitleRole: return record.title;
    case PreviewRole: return record.preview;
    case IsPinnedRole: return record.isPinned;
    case RootKindRole: return workspaceSurfaceKindText(record.rootKind);
    case WorkingDirectoryRole: return roleValue(record.workingDirectory);
    case SessionIdRole: return roleValue(record.sessionId);
    case AgentKindRole: return roleValue(record.agentKind);
    case BackendRole: return terminalBackendText(record.backend);
    case TimestampRole: return roleValue(record.timestamp);
    default: return {};
    }
}

QHash<int, QByteArray> RunTabRow::roleNames() {
    return {{RunIdRole, "runId"}, {TitleRole, "title"}, {PreviewRole, "preview"}, {TimestampRole, "timestamp"}};
}

QVariant RunTabRow::data(int role) const {
    switch (role) {
    case RunIdRole: return tab.runId;
    case TitleRole: return tab.title;
    case PreviewRole: return tab.preview;
    case TimestampRole: return roleValue(tab.timestamp);
    default: return {};
    }
}

QHash<int, QByteArray> SidebarRow::roleNames() {
    return {{RowIdRole, "rowId"},
            {KindRole, "kind"},
            {RunIdRole, "runId"},
            {TerminalIdRole, "terminalId"},
            {TitleRole, "title"},
            {PreviewRole, "preview"},
            {TimestampRole, "timestamp"},
            {GroupRole, "group"},
            {IsPinnedRole, "isPinned"},
            {IsUnreadRole, "isUnread"},
            {WorkingDirectoryRole, "workingDirectory"},
            {AgentKindRole, "agentKind"},
            {SessionIdentifierRole, "sessionIdentifier"},
            {AgentSessionIdRole, "agentSessionId"}};
}

// Takes the workspace as an argument so that folder rows, which hold an optional one, can share
// it.
QVariant SidebarRow::data(const SidebarWorkspace &w, int role) {
    switch (role) {
    case RowIdRole: return w.id;
    case KindRole: return w.kind == SidebarWorkspaceKind::run ? QStringLiteral("run") : QStringLiteral("terminal");
    case RunIdRole: return roleValue(w.runId);
    case TerminalIdRole: return roleValue(w.terminalId);
    case TitleRole: return w.title;
    case PreviewRole: return w.preview;
    case TimestampRole: return w.timestamp;
    case GroupRole: return w.group;
    case IsPinnedRole: return w.isPinned;
    case IsUnreadRole: return w.isUnread;
    case WorkingDirectoryRole: return roleValue(w.workingDirectory);
    case AgentKindRole: return roleValue(w.agentKind);
    case SessionIdentifierRole: return roleValue(w.sessionIdentifier);
    case AgentSessionIdRole: return roleValue(w.agentSessionId);
    default: return {};
    }
}

QHash<int, QByteArray> SidebarFolderRow::roleNames() {
    QHash<int, QByteArray> names = SidebarRow::roleNames();
    // Extends the sidebar names, so the folder roles need numbers of their own: inserting an equal
    // key would replace a sidebar name.
    names.insert({{IsFolderRole, "isFolder"}, {DepthRole, "depth"}, {NameRole, "name"}, {PathRole, "path"}});
    return names;
}

QVariant SidebarFolderRow::data(int role) const {
    switch (role) {
    case IsFolderRole: return isFolder;
    case DepthRole: return depth;
    case NameRole: return name;
    case PathRole: return path;
    // Roles that are not about folders go to the workspace. A folder row has none and answers with
    // an invalid value.
    default: return workspace ? SidebarRow::data(*workspace, role) : QVariant();
    }
}

std::vector<SidebarFolderRow> flattenSidebarFolders(const std::vector<SidebarWorkspaceFolder> &folders) {
    std::vector<SidebarFolderRow> rows;
    flatten(folders, 0, rows);
    return rows;
}

SessionTabLists::SessionTabLists(std::function<Contents()> contents, QObject *parent)
    : QObject(parent), m_contents(std::move(contents)) {
    // One generic function serves all four lists, so each row type must offer data(role). The
    // lists are children of this object and are destroyed with it.
    const auto data = [](const auto &row, int role) { return row.data(role); };
    m_terminalTabs = new RowList<TerminalTabRow>(TerminalTabRow::roleNames(), data, this);
    m_runTabs = new RowList<RunTabRow>(RunTabRow::roleNames(), data, this);
    m_sidebar = new RowList<SidebarRow>(SidebarRow::roleNames(), data, this);
    m_folders = new RowList<SidebarFolderRow>(SidebarFolderRow::roleNames(), data, this);
}

// Three calls before the event loop runs lead to one refresh. The object's thread needs a running
// event loop for it to happen.
void SessionTabLists::queueRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &SessionTabLists::refresh, Qt::QueuedConnection);
}

void SessionTabLists::refresh() {
    // Cleared before the contents are fetched, so a change made from here on can queue another
    // refresh instead of being swallowed.
    m_refreshQueued = false;
    const Contents contents = m_contents();
    m_terminalTabs->setRows(uniqueRows<TerminalTabRow>(
        contents.terminalTabs, [](const TerminalWorkspaceRecord &r) -> const QString & { return r.terminalId; }));
    m_runTabs->setRows(
        uniqueRows<RunTabRow>(contents.runTabs, [](const RunWorkspace &t) -> const QString & { return t.runId; }));
    m_sidebar->setRows(uniqueRows<SidebarRow>(contents.sidebarRows,
                                              [](const SidebarWorkspace &w) -> const QString & { return w.id; }));
    // Built from the same sidebar rows as the flat list, so both show one state. The keys come
    // from flatten, without the pass that drops repeated ids.
    m_folders->setRows(flattenSidebarFolders(sidebarFolderList(contents.sidebarRows, contents.rootFolder)));
}

} // namespace Quenlark
