#pragma once
// SessionTabLists: a session store's tab lists as list models for QML: its
// terminal tabs, its run tabs, the sidebar's rows and the sidebar's folder
// tree flattened into headers and rows. Each list has its row type with its
// roles named; the first row of an id is the one shown. The lists follow the
// store's contents when asked, at once or once per burst of changes from the
// event loop. Main thread.

#include "workspaces/RunTabRecords.h"
#include "workspaces/SidebarWorkspace.h"
#include "workspaces/TerminalWorkspaceRecord.h"

#include "foundation/RowListModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// A terminal tab, by its record.
struct TerminalTabRow {
    enum Role {
        TerminalIdRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        IsPinnedRole,
        RootKindRole,
        WorkingDirectoryRole,
        SessionIdRole,
        AgentKindRole,
        BackendRole,
        TimestampRole,
    };
    static QHash<int, QByteArray> roleNames();

    TerminalWorkspaceRecord record;
    std::string key;
    const std::string &id() const { return key; }
    QVariant data(int role) const;
    friend bool operator==(const TerminalTabRow &, const TerminalTabRow &) = default;
};

struct RunTabRow {
    enum Role { RunIdRole = Qt::UserRole + 1, TitleRole, PreviewRole, TimestampRole };
    static QHash<int, QByteArray> roleNames();

    RunWorkspace tab;
    std::string key;
    const std::string &id() const { return key; }
    QVariant data(int role) const;
    friend bool operator==(const RunTabRow &, const RunTabRow &) = default;
};

// One of the sidebar's rows: a run or terminal tab.
struct SidebarRow {
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        KindRole,
        RunIdRole,
        TerminalIdRole,
        TitleRole,
        PreviewRole,
        TimestampRole,
        GroupRole,
        IsPinnedRole,
        IsUnreadRole,
        WorkingDirectoryRole,
        AgentKindRole,
        SessionIdentifierRole,
        AgentSessionIdRole,
    };
    static QHash<int, QByteArray> roleNames();
    // A row's value of one of the roles above.
    static QVariant data(const SidebarWorkspace &workspace, int role);

    SidebarWorkspace workspace;
    std::string key;
    const std::string &id() const { return key; }
    QVariant data(int role) const { return data(workspace, role); }
    friend bool operator==(const SidebarRow &, const SidebarRow &) = default;
};

// One entry of the flattened folder tree: a folder header, or a row filed in
// a folder (with every role of SidebarRow).
struct SidebarFolderRow {
    enum Role { IsFolderRole = Qt::UserRole + 20, DepthRole, NameRole, PathRole };
    static QHash<int, QByteArray> roleNames();

    bool isFolder = false;
    int depth = 0;
    QString name; // folders
    QString path; // folders: the folder's path; rows: the path of their folder
    std::optional<SidebarWorkspace> workspace;
    std::string key;
    const std::string &id() const { return key; }
    QVariant data(int role) const;
    friend bool operator==(const SidebarFolderRow &, const SidebarFolderRow &) = default;
};

// The folder tree as list entries: each folder's header, its subfolders, then its rows.
std::vector<SidebarFolderRow> flattenSidebarFolders(const std::vector<SidebarWorkspaceFolder> &folders);

class SessionTabLists : public QObject {
    Q_OBJECT

public:
    // What the lists show, read from the store when they refresh.
    struct Contents {
        const std::vector<TerminalWorkspaceRecord> &terminalTabs;
        const std::vector<RunWorkspace> &runTabs;
        // The sidebar's rows after its search.
        std::vector<SidebarWorkspace> sidebarRows;
        // The folder the sidebar's tree is rooted at.
        QString rootFolder;
    };

    explicit SessionTabLists(std::function<Contents()> contents, QObject *parent = nullptr);

    QAbstractListModel *terminalTabs() const { return m_terminalTabs; }
    QAbstractListModel *runTabs() const { return m_runTabs; }
    QAbstractListModel *sidebar() const { return m_sidebar; }
    QAbstractListModel *folders() const { return m_folders; }

    void refresh();
    // A burst of changes (a restore, a split being dragged) refreshes the lists once.
    void queueRefresh();

private:
    std::function<Contents()> m_contents;
    bool m_refreshQueued = false;
    RowList<TerminalTabRow> *m_terminalTabs = nullptr;
    RowList<RunTabRow> *m_runTabs = nullptr;
    RowList<SidebarRow> *m_sidebar = nullptr;
    RowList<SidebarFolderRow> *m_folders = nullptr;
};

} // namespace Quenlark
