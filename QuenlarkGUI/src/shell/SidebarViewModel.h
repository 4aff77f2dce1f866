#pragma once
// SidebarViewModel: the main window's sidebar: the local section's folders
// and entries (terminal and run tabs) as one flat list of rows with their
// nesting levels, the remote section's status row, the developer row and the
// footer with the Settings row and the versions. It selects destinations,
// builds a terminal entry's context menu and holds the rename and terminate
// dialogs' state. Terminating the tab on screen shows the dashboard first.
// Main thread.

#include "foundation/RowListModel.h"
#include "remote/RemoteModeStatus.h"
#include "shell/WindowTabs.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Quenlark {

class AppSettings;

class ContentViewModel;
class WindowActions;

// One row of the sidebar's list: a folder, an entry or a pane, with the
// fields rows() gives it; its id is its kind and id.
struct SidebarListRow {
    enum Role { RowRole = Qt::UserRole + 1, KindRole };
    static QHash<int, QByteArray> roleNames();

    QVariantMap fields;
    std::string key;
    const std::string &id() const { return key; }
    QVariant data(int role) const;
    friend bool operator==(const SidebarListRow &, const SidebarListRow &) = default;
};

class SidebarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main window")
    // The rows as a list model (roles "row", the row's fields, and "kind"),
    // following the tabs once per burst of changes, row by row: a change of
    // one tab among a thousand touches its row alone.
    Q_PROPERTY(QAbstractListModel *rowModel READ rowModel CONSTANT)
    Q_PROPERTY(QString localTitle READ localTitle NOTIFY remoteChanged)
    Q_PROPERTY(bool remoteVisible READ remoteVisible NOTIFY remoteChanged)
    // The remote status row: text, symbol, color, button ("cancel", "signIn", "signOut").
    Q_PROPERTY(QVariantMap remoteStatus READ remoteStatus NOTIFY remoteChanged)
    Q_PROPERTY(bool developerVisible READ developerVisible NOTIFY developerChanged)
    Q_PROPERTY(bool developerSelected READ developerSelected NOTIFY developerChanged)
    Q_PROPERTY(bool settingsSelected READ settingsSelected NOTIFY rowsChanged)
    Q_PROPERTY(bool browseSandboxesSelected READ browseSandboxesSelected NOTIFY rowsChanged)
    Q_PROPERTY(QString engineVersionLine READ engineVersionLine NOTIFY versionChanged)
    Q_PROPERTY(bool engineVersionWarning READ engineVersionWarning NOTIFY versionChanged)
    Q_PROPERTY(QString guiVersionLine READ guiVersionLine CONSTANT)
    // "New Tab (Ctrl+T)": the new-terminal key in force.
    Q_PROPERTY(QString newTabToolTip READ newTabToolTip NOTIFY shortcutsChanged)
    Q_PROPERTY(QString renameTerminalID READ renameTerminalID NOTIFY renameChanged)
    Q_PROPERTY(QString renameTerminalTitle READ renameTerminalTitle WRITE setRenameTerminalTitle NOTIFY renameChanged)
    // The "Rename surface" dialog: shown while renameSurfaceID is not empty.
    Q_PROPERTY(QString renameSurfaceID READ renameSurfaceID NOTIFY renameSurfaceChanged)
    Q_PROPERTY(
        QString renameSurfaceTitle READ renameSurfaceTitle WRITE setRenameSurfaceTitle NOTIFY renameSurfaceChanged)
    Q_PROPERTY(QString terminateTerminalID READ terminateTerminalID NOTIFY terminateChanged)
    Q_PROPERTY(QString terminateMessage READ terminateMessage NOTIFY terminateChanged)

public:
    // `settings` (the developer tools switch) outlive the model.
    SidebarViewModel(ContentViewModel *content, WindowTabs *store, WindowActions *actions, AppSettings &settings,
                     QObject *parent = nullptr);

    // Rows: kind ("folder", "entry" or "pane"), id, level, title, preview,
    // timestamp, isPinned, isUnread, isSelected, isExpanded, isTerminal. A
    // terminal entry whose workspace holds two or more surfaces is followed
    // by one "pane" row per surface in split order (id: the surface id; also
    // tabId, the entry's id, and terminalId). Built from the tabs as they are now.
    QVariantList rows() const;
    QAbstractListModel *rowModel() const { return m_rowModel; }
    QString localTitle() const;
    bool remoteVisible() const;
    QVariantMap remoteStatus() const;
    bool developerVisible() const;
    bool developerSelected() const;
    bool settingsSelected() const;
    bool browseSandboxesSelected() const;
    QString engineVersionLine() const;
    bool engineVersionWarning() const;
    QString guiVersionLine() const;
    QString newTabToolTip() const;
    QString renameTerminalID() const { return m_renameTerminalID.value_or(QString()); }
    QString renameTerminalTitle() const { return m_renameTerminalTitle; }
    void setRenameTerminalTitle(const QString &title);
    QString renameSurfaceID() const { return m_renameSurface ? m_renameSurface->surfaceId : QString(); }
    QString renameSurfaceTitle() const { return m_renameSurfaceTitle; }
    void setRenameSurfaceTitle(const QString &title);
    QString terminateTerminalID() const { return m_terminateTerminalID.value_or(QString()); }
    QString terminateMessage() const;

    void setRemoteMode(RemoteModeStatus *remote);
    // The window's tabs (set once the window's session store is known).
    void setStore(WindowTabs *store);

    Q_INVOKABLE void toggleFolder(const QString &folderId);
    Q_INVOKABLE void selectEntry(const QString &entryId);
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void browseSandboxes();
    // "Close sandbox" of a remote row: the tab leaves the open tabs; nothing is sent.
    Q_INVOKABLE void closeRemoteTab(const QString &workspaceId);
    Q_INVOKABLE void toggleDeveloperPanel();
    // "Open local folder…": a local folder the picker gave opens as a terminal
    // tab there; anything but a local file URL does nothing.
    Q_INVOKABLE void openLocalFolder(const QUrl &folder);
    Q_INVOKABLE void newTab();
    Q_INVOKABLE void remoteButton();
    // Loads the engine version once the sidebar is shown (until one is known).
    Q_INVOKABLE void appeared();

    // The context menu of an entry: maps of id, text, objectName, enabled,
    // divider, destructive; empty for run entries.
    Q_INVOKABLE QVariantList contextMenu(const QString &entryId) const;
    Q_INVOKABLE void triggerMenuItem(const QString &entryId, const QString &itemId);
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void cancelRename();
    // A pane row: shows its terminal tab, then focuses that surface.
    Q_INVOKABLE void selectPane(const QString &terminalId, const QString &surfaceId);
    // Opens "Rename surface" for that surface of the tab's workspace (its
    // title in the field); the pane row's menu and the renameSurface action.
    Q_INVOKABLE void beginRenameSurface(const QString &terminalId, const QString &surfaceId);
    Q_INVOKABLE void saveSurfaceRename();
    Q_INVOKABLE void cancelSurfaceRename();
    Q_INVOKABLE void confirmTerminate();
    Q_INVOKABLE void cancelTerminate();

signals:
    void shortcutsChanged();
    void rowsChanged();
    void remoteChanged();
    void developerChanged();
    void versionChanged();
    void renameChanged();
    void terminateChanged();
    void renameSurfaceChanged();

private:
    AppSettings &m_settings;
    std::optional<SidebarEntry> entry(const QString &entryId) const;
    bool isSelected(const SidebarEntry &entry) const;
    std::vector<SidebarListRow> listRows() const;
    void appendFolder(std::vector<SidebarListRow> &rows, const SidebarFolder &folder, int level) const;
    void appendPanes(std::vector<SidebarListRow> &rows, const SidebarEntry &entry, int level) const;
    // The rows changed: the model follows once the event loop turns.
    void queueRowRefresh();
    void refreshRows();

    QPointer<ContentViewModel> m_content;
    QPointer<WindowTabs> m_store;
    QPointer<WindowActions> m_actions;
    QPointer<RemoteModeStatus> m_remote;
    QSet<QString> m_collapsed;
    std::optional<QString> m_renameTerminalID;
    QString m_renameTerminalTitle;
    struct SurfaceRef {
        QString terminalId;
        QString surfaceId;
    };
    std::optional<SurfaceRef> m_renameSurface;
    QString m_renameSurfaceTitle;
    std::optional<QString> m_terminateTerminalID;
    QString m_terminateTerminalTitle;
    RowList<SidebarListRow> *m_rowModel = nullptr; // owned (a child)
    bool m_rowRefreshQueued = false;
};

} // namespace Quenlark
