#pragma once
// TerminalWorkspace: the live model of one terminal tab: its terminal, browser
// and markdown surfaces, their split tree, one pane id per surface, the
// focused surface, the tab title and the attachment state of daemon-backed
// terminals. Operations never fail: stale ids, blank titles and out-of-range
// indexes are ignored. Every change that passes its guards ends by telling the
// change delegate (the session store), which saves the tab and reconciles its
// daemon sessions. Besides its own state an operation may tell the shared
// notification store, the terminal view registry and the browser and
// markdown registries about a surface, and end a surface's tmux or daemon
// session. Main thread only.

#include "surfaces/BrowserSurfaceWorkspace.h"
#include "workspaces/TerminalWorkspaceSnapshot.h"
#include "workspaces/WorkspaceServices.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;

namespace Quenlark {

class TerminalWorkspace;

// The one observer a workspace tells of each change.
class TerminalWorkspaceChangeDelegate {
public:
    virtual ~TerminalWorkspaceChangeDelegate() = default;
    virtual void terminalWorkspaceDidChange(TerminalWorkspace &workspace) = 0;
    // Surfaces were marked starting: their marks must be saved before their views are built.
    virtual void terminalWorkspaceNeedsSaving(TerminalWorkspace &) {}
};

// The base is named with its namespace: the QML type registration looks a base
// from another area's module up by its full name.
class TerminalWorkspace : public Quenlark::BrowserSurfaceWorkspace {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the session store")
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString windowID READ windowIdText NOTIFY windowIDChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool hasCustomTitle READ hasCustomTitle NOTIFY hasCustomTitleChanged)
    Q_PROPERTY(QString runningProcessName READ runningProcessNameText NOTIFY runningProcessNameChanged)
    Q_PROPERTY(QString focusedSurfaceId READ focusedSurfaceIdText NOTIFY focusedSurfaceIdChanged)
    // The split tree for the views: {"kind": "leaf", "surfaceId"} or
    // {"kind": "split", "id", "axis", "first", "second"}.
    Q_PROPERTY(QVariantMap layoutTree READ layoutTree NOTIFY layoutChanged)
    Q_PROPERTY(QStringList orderedSurfaceIds READ orderedSurfaceIdTexts NOTIFY orderChanged)
    // Bumped on every change of a surface; views read surfaceData() against it.
    Q_PROPERTY(int surfacesRevision READ surfacesRevision NOTIFY surfacesChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY surfacesChanged)

public:
    // A workspace with one root surface (focused). Tells no delegate.
    TerminalWorkspace(const WorkspaceServices &services, const WorkspaceID &id, const WindowID &windowID,
                      const QString &title, const WorkspaceSurface &root,
                      const std::optional<QString> &defaultWorkingDirectory, TerminalBackend backend,
                      const std::optional<QString> &tmuxSocketName, const std::optional<QString> &sessionId,
                      QObject *parent = nullptr);

    // A workspace rebuilt from its saved form: terminal surfaces take the
    // tab's backend (and tmux names when tmux); a snapshot without surfaces
    // gets one fresh terminal. Native terminals start pending. Tells no delegate.
    static TerminalWorkspace *restore(const WorkspaceServices &services, const WorkspaceID &id,
                                      const WindowID &windowID, const TerminalWorkspaceSnapshot &snapshot,
                                      const std::optional<QString> &defaultWorkingDirectory,
                                      const std::optional<QString> &runId, TerminalBackend backend,
                                      const std::optional<QString> &tmuxSocketName,
                                      const std::optional<QString> &sessionId, QObject *parent = nullptr);

    // The fixed page a new browser surface opens.
    static QString defaultBrowserStartPage();

    const WorkspaceID &id() const { return m_id; }
    const WindowID &windowID() const { return m_windowID; }
    void setWindowID(const WindowID &windowID);
    const QString &title() const { return m_title; }
    bool hasCustomTitle() const { return m_hasCustomTitle; }
    const std::optional<QString> &runningProcessName() const { return m_runningProcessName; }
    const QHash<SurfaceID, WorkspaceSurface> &surfaces() const { return m_surfaces; }
    const WorkspaceLayoutNode &layout() const { return m_layout; }
    const QHash<SurfaceID, PaneID> &paneIdsBySurfaceId() const { return m_paneIds; }
    const std::optional<SurfaceID> &focusedSurfaceId() const { return m_focusedSurfaceId; }
    const std::optional<QString> &defaultWorkingDirectory() const { return m_defaultWorkingDirectory; }
    TerminalBackend backend() const { return m_backend; }
    const std::optional<QString> &tmuxSocketName() const { return m_tmuxSocketName; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const QHash<SurfaceID, NativeTerminalAttachmentState> &nativeTerminalStates() const { return m_nativeStates; }

    const AppSettings *browserSettings() const override { return m_services.settings; }
    // The terminal id of the tab it belongs to (the session store sets it).
    const QString &tabId() const { return m_tabId; }
    void setTabId(const QString &terminalId) { m_tabId = terminalId; }
    // The services its surfaces and their controllers use.
    const WorkspaceServices &services() const { return m_services; }

    // Held weakly when the delegate is a QObject.
    void setChangeDelegate(TerminalWorkspaceChangeDelegate *delegate);
    TerminalWorkspaceChangeDelegate *changeDelegate() const;
    // The QML engine whose web-view registries hold this workspace's browser
    // and markdown pages (closing a surface releases them there).
    void setWebViewEngine(QQmlEngine *engine);
    // That engine, once a view has shown this workspace; null before.
    QQmlEngine *webViewEngine() const;

    QList<WorkspaceSurface> orderedSurfaces() const;
    std::optional<WorkspaceSurface> rootSurface() const;
    QString previewText() const;
    TerminalWorkspaceSnapshot makeSnapshot() const;

    void focusSurface(const SurfaceID &surfaceId);
    Q_INVOKABLE void focusSurfaceAtIndex(int index);
    Q_INVOKABLE void focusAdjacentSurface(int delta);

    SurfaceID addSurface(WorkspaceSurfaceKind kind, WorkspaceSplitAxis axis);
    SurfaceID addMarkdownSurface(const QString &filePath, WorkspaceSplitAxis axis);
    SurfaceID insertSurface(const WorkspaceSurface &surface, WorkspaceSplitAxis axis);
    void closeSurface(const SurfaceID &surfaceId);

    Q_INVOKABLE void renameWorkspace(const QString &title);
    void renameSurface(const SurfaceID &surfaceId, const QString &title);
    void applyTerminalTitle(const SurfaceID &surfaceId, const QString &title);
    void applyTerminalWorkingDirectory(const SurfaceID &surfaceId, const QString &directory);
    void updateRunningProcessName(const SurfaceID &surfaceId, const std::optional<QString> &name);
    void updateBrowserSurface(const SurfaceID &surfaceId, const std::optional<QString> &address,
                              const std::optional<QString> &title);
    void updateBrowserSurface(const QString &surfaceId, const std::optional<QString> &address,
                              const std::optional<QString> &title) override;

    // Daemon-backed terminals (the session store's reconciliation).
    void markNativePending(const SurfaceID &surfaceId);
    void markNativeReady(const SurfaceID &surfaceId, const QString &sessionId);
    void markNativeUnavailable(const SurfaceID &surfaceId, const std::optional<QString> &message, bool keepSessionId);

    // Surface starts. Before a surface's view is first built the surface is
    // marked starting (with every other surface of the workspace whose view
    // would be built and that has not started yet, so a window's restore is
    // one write), and the delegate saves the marks at once; once the view is
    // up its mark goes. A surface restored with the mark did not finish
    // starting last time: it stays closed, shown as a placeholder, until it
    // is reopened.
    bool isStartInterrupted(const SurfaceID &surfaceId) const { return m_interruptedStarts.contains(surfaceId); }
    // Whether the surface must be marked before its view is built.
    bool needsStartMark(const SurfaceID &surfaceId) const;
    void beginSurfaceStart(const SurfaceID &surfaceId);
    void finishSurfaceStart(const SurfaceID &surfaceId);
    // Opens a surface whose start was interrupted (it stays marked until it is up).
    void reopenSurface(const SurfaceID &surfaceId);
    // For the screenshot tour only: the surface shows as if its start had not finished last time.
    void markStartInterrupted(const SurfaceID &surfaceId);
    // The application quits normally: starts still going did not end it, so
    // their marks go; interrupted surfaces keep theirs.
    void settleSurfaceStarts();

    // Replaces every terminal surface by a fresh one in the same place; false
    // when there is none.
    bool restartTerminalSurfaces();
    // Creates the tmux sessions of this (already live) workspace that do not
    // exist yet, off the main thread.
    void ensureTmuxSessions();

    // The surface's first attachment state (native terminals only).
    void syncNativeAttachmentState(const WorkspaceSurface &surface, bool restoring);
    // Creates the surface's detached tmux session (tmux terminals only).
    void ensureTmuxSession(const WorkspaceSurface &surface);

    // For the views: surface ids as text.
    QString idText() const { return m_id.text(); }
    QString windowIdText() const { return m_windowID.text(); }
    QString runningProcessNameText() const { return m_runningProcessName.value_or(QString()); }
    QString focusedSurfaceIdText() const { return m_focusedSurfaceId ? m_focusedSurfaceId->text() : QString(); }
    QVariantMap layoutTree() const;
    QStringList orderedSurfaceIdTexts() const;
    int surfacesRevision() const { return m_surfacesRevision; }
    // The surface's fields ({} for an unknown id), with "nativeState"
    // ("pending", "ready", "unavailable" or "") and "nativeMessage".
    Q_INVOKABLE QVariantMap surfaceData(const QString &surfaceId) const;
    Q_INVOKABLE QString paneIdOf(const QString &surfaceId) const;
    Q_INVOKABLE void focusSurface(const QString &surfaceId);
    Q_INVOKABLE void reopenSurface(const QString &surfaceId);
    // A view shows this workspace: its focused surface (if any) becomes the
    // focused one of the surface notifications.
    Q_INVOKABLE void announceFocusedSurface();
    Q_INVOKABLE void closeSurface(const QString &surfaceId);
    // kind: "terminal", "browser" or "markdown"; axis: "horizontal" or "vertical".
    Q_INVOKABLE QString addSurface(const QString &kind, const QString &axis);
    Q_INVOKABLE void renameSurface(const QString &surfaceId, const QString &title);
    Q_INVOKABLE void applyTerminalTitle(const QString &surfaceId, const QString &title);
    Q_INVOKABLE void applyTerminalWorkingDirectory(const QString &surfaceId, const QString &directory);
    Q_INVOKABLE void updateRunningProcessName(const QString &surfaceId, const QString &name);

signals:
    void windowIDChanged();
    void titleChanged();
    void hasCustomTitleChanged();
    void runningProcessNameChanged();
    void focusedSurfaceIdChanged();
    void layoutChanged();
    void orderChanged();
    void surfacesChanged();
    void paneIdsChanged();

private:
    TerminalWorkspace(const WorkspaceServices &services, const WorkspaceID &id, const WindowID &windowID,
                      const std::optional<QString> &defaultWorkingDirectory, TerminalBackend backend,
                      const std::optional<QString> &tmuxSocketName, const std::optional<QString> &sessionId,
                      QObject *parent);

    void tellDelegate();
    void setTitle(const QString &title);
    void setHasCustomTitle(bool custom);
    void setRunningProcessName(const std::optional<QString> &name);
    void setFocusedSurfaceId(const std::optional<SurfaceID> &surfaceId);
    void setLayout(const WorkspaceLayoutNode &layout);
    void setSurfaces(QHash<SurfaceID, WorkspaceSurface> surfaces);
    void setSurface(const WorkspaceSurface &surface);
    void setPaneIds(QHash<SurfaceID, PaneID> paneIds);
    void retitleSurface(const SurfaceID &surfaceId, const QString &title, bool fromTerminal);
    std::optional<SurfaceID> surfaceIdFromText(const QString &text) const;
    WorkspaceSurface restartedTerminalSurface(const WorkspaceSurface &old, const SurfaceID &newId) const;
    void tearDownTerminalSurface(const WorkspaceSurface &old);
    void releaseSurface(const WorkspaceSurface &surface);
    // Whether a view of the surface builds its content now (a daemon-backed
    // terminal shows a status panel until its session is ready).
    bool buildsView(const WorkspaceSurface &surface) const;

    const WorkspaceServices m_services;
    QString m_tabId;
    const WorkspaceID m_id;
    WindowID m_windowID;
    QString m_title;
    bool m_hasCustomTitle = false;
    std::optional<QString> m_runningProcessName;
    QHash<SurfaceID, WorkspaceSurface> m_surfaces;
    WorkspaceLayoutNode m_layout = WorkspaceLayoutNode::leaf(SurfaceID(QUuid()));
    QHash<SurfaceID, PaneID> m_paneIds;
    std::optional<SurfaceID> m_focusedSurfaceId;
    const std::optional<QString> m_defaultWorkingDirectory;
    const TerminalBackend m_backend;
    const std::optional<QString> m_tmuxSocketName;
    const std::optional<QString> m_sessionId;
    QHash<SurfaceID, NativeTerminalAttachmentState> m_nativeStates;
    // Surfaces restored while marked starting, not reopened yet.
    QSet<SurfaceID> m_interruptedStarts;
    // Surfaces whose views came up in this session.
    QSet<SurfaceID> m_startedSurfaces;
    TerminalWorkspaceChangeDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QPointer<QObject> m_webViewEngine; // a QQmlEngine
    int m_surfacesRevision = 0;
};

} // namespace Quenlark
