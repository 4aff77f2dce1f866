/*
 * Holds the surfaces, split layout and focus of one workspace, and passes changes on as Qt
 * signals, delegate calls and updates of the notification store and the terminal backends. The
 * surfaces, pane ids and native states are maps keyed by surface id, and the layout's leaves name
 * the same ids, so adding, closing and restarting have to keep them in step. Edits work on a copy
 * and publish it through a setter that stays quiet when nothing changed. A surface's start mark
 * travels in the snapshot, so a start that did not finish can be recognised on restore. The
 * overloads taking text ids parse them and forward to the typed methods.
 */
#include "workspaces/TerminalWorkspace.h"

#include "surfaces/BrowserSurfaceRegistry.h"
#include "surfaces/MarkdownFileWatcher.h"
#include "surfaces/MarkdownSurfaceRegistry.h"
#include "surfaces/MarkdownWebViewRegistry.h"
#include "workspaces/SurfaceSessionHelpers.h"

#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TmuxHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

namespace Quenlark {

namespace {

TimePointMs now() { return TimePointMs(std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch())); }

// A missing directory is treated as an empty one, so both give the same socket name.
QString derivedSocketName(const std::optional<QString> &directory) {
    return QString::fromStdString(tmuxSocketName(directory.value_or(QString()).toStdString()));
}

// The name is computed from the surface id alone, so a restarted surface, which has a new id, gets
// its name from that id and not from its predecessor's.
QString derivedSessionName(const SurfaceID &id) {
    return QString::fromStdString(tmuxSessionName(id.text().toStdString()));
}

// No state gives an empty text, which views can tell apart from the three named states.
QString stateText(const std::optional<NativeTerminalAttachmentState> &state) {
    if (!state)
        return {};
    switch (state->kind()) {
    case NativeTerminalAttachmentState::Kind::pending: return QStringLiteral("pending");
    case NativeTerminalAttachmentState::Kind::ready: return QStringLiteral("ready");
    case NativeTerminalAttachmentState::Kind::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

// Recurses into nested maps: a split of leaves a and b becomes a "split" map whose "first" and
// "second" are "leaf" maps holding the two surface ids.
QVariantMap treeMap(const WorkspaceLayoutNode &node) {
    if (node.isLeaf())
        return {{QStringLiteral("kind"), QStringLiteral("leaf")},
                {QStringLiteral("surfaceId"), node.surfaceId().text()}};
    return {{QStringLiteral("kind"), QStringLiteral("split")},
            {QStringLiteral("id"), node.id().text()},
            {QStringLiteral("axis"), workspaceSplitAxisText(node.axis())},
            {QStringLiteral("first"), treeMap(node.first())},
            {QStringLiteral("second"), treeMap(node.second())}};
}

// An absent text becomes an invalid QVariant, while an empty text stays a string, so views can
// tell "not set" from "set to nothing".
QVariant optionalVariant(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

} // namespace

// Fills in the fields only: there are no surfaces, no layout leaf and no focus yet, and the
// notification store has not been told. The other constructor and restore() finish the job.
TerminalWorkspace::TerminalWorkspace(const WorkspaceServices &services, const WorkspaceID &id, const WindowID &windowID,
                                     const std::optional<QString> &defaultWorkingDirectory, TerminalBackend backend,
                                     const std::optional<QString> &tmuxSocketName,
                                     const std::optional<QString> &sessionId, QObject *parent)
    : BrowserSurfaceWorkspace(parent), m_services(services), m_id(id), m_windowID(windowID),
      m_defaultWorkingDirectory(defaultWorkingDirectory), m_backend(backend), m_tmuxSocketName(tmuxSocketName),
      m_sessionId(sessionId) {}

// Starts a workspace with one surface, which is at once the only leaf and the focus. Members are
// assigned directly instead of through the setters, since nobody can be connected to the signals
// during construction.
TerminalWorkspace::TerminalWorkspace(const WorkspaceServices &services, const WorkspaceID &id, const WindowID &windowID,
                                     const QString &title, const WorkspaceSurface &root,
                                     const std::optional<QString> &defaultWorkingDirectory, TerminalBackend backend,
                                     const std::optional<QString> &tmuxSocketName,
                                     const std::optional<QString> &sessionId, QObject *parent)
    : TerminalWorkspace(services, id, windowID, defaultWorkingDirectory, backend, tmuxSocketName, sessionId, parent) {
    m_title = title;
    m_surfaces.insert(root.id, root);
    m_layout = WorkspaceLayoutNode::leaf(root.id);
    m_paneIds.insert(root.id, PaneID());
    m_focusedSurfaceId = root.id;
    m_services.terminal.notifications->setSurfaceWorkspaceId(root.id.text(), m_id.text());
    // Has to follow the insert into m_surfaces, because the sync writes the seeded state back into
    // the stored surface.
    syncNativeAttachmentState(root, false);
    if (root.kind == WorkspaceSurfaceKind::terminal)
        ensureTmuxSession(m_surfaces.value(root.id));
}

// Rebuilds a workspace from a snapshot. The ids come from the snapshot, while the backend comes
// from the caller and replaces the one saved with each terminal. The result belongs to `parent`,
// or to the caller when that is null.
TerminalWorkspace *TerminalWorkspace::restore(const WorkspaceServices &services, const WorkspaceID &id,
                                              const WindowID &windowID, const TerminalWorkspaceSnapshot &snapshot,
                                              const std::optional<QString> &defaultWorkingDirectory,
                                              const std::optional<QString> &runId, TerminalBackend backend,
                                              const std::optional<QString> &tmuxSocketName,
                                              const std::optional<QString> &sessionId, QObject *parent) {
    auto *workspace = new TerminalWorkspace(services, id, windowID, defaultWorkingDirectory, backend, tmuxSocketName,
                                            sessionId, parent);
    workspace->m_title = snapshot.title;
    workspace->m_hasCustomTitle = snapshot.hasCustomTitle.value_or(false);

    QHash<SurfaceID, WorkspaceSurface> surfaces;
    for (const WorkspaceSurface &saved : snapshot.surfaces) {
        WorkspaceSurface surface = saved;
        if (surface.kind == WorkspaceSurfaceKind::terminal) {
            surface.terminalBackend = backend;
            // The directory is filled in before the tmux names, because a derived socket name is
            // computed from it.
            if (!surface.terminalWorkingDirectory)
                surface.terminalWorkingDirectory = defaultWorkingDirectory;
            if (backend == TerminalBackend::tmux) {
                // Saved tmux names win, so a surface finds the session it used before; only
                // missing ones are filled in, the socket first from the workspace's name and then
                // from the directory.
                if (!surface.tmuxSocketName)
                    surface.tmuxSocketName =
                        tmuxSocketName ? *tmuxSocketName : derivedSocketName(surface.terminalWorkingDirectory);
                if (!surface.tmuxSessionName)
                    surface.tmuxSessionName = derivedSessionName(surface.id);
            }
        }
        surfaces.insert(surface.id, surface);
    }

    WorkspaceLayoutNode layout = snapshot.layout;
    std::optional<SurfaceID> focus;
    if (!surfaces.isEmpty()) {
        // Without a saved focus the first leaf of the layout gets it.
        focus = snapshot.focusedSurfaceId ? snapshot.focusedSurfaceId : layout.firstSurfaceId();
    } else {
        // A snapshot without surfaces still gives a usable workspace: one fresh terminal that
        // takes over the snapshot's title, the run id and the session id. The saved layout is
        // replaced, since its leaves would name surfaces that do not exist.
        WorkspaceSurface root;
        root.kind = WorkspaceSurfaceKind::terminal;
        root.title = snapshot.title;
        root.subtitle = defaultWorkingDirectory.value_or(QStringLiteral("Shell session"));
        root.createdAt = now();
        root.terminalWorkingDirectory = defaultWorkingDirectory;
        root.runId = runId;
        root.terminalBackend = backend;
        if (backend == TerminalBackend::tmux) {
            root.tmuxSocketName = tmuxSocketName ? *tmuxSocketName : derivedSocketName(defaultWorkingDirectory);
            root.tmuxSessionName = derivedSessionName(root.id);
        }
        root.sessionId = sessionId;
        // A known session id counts as ready, and without one the surface waits for a session. The
        // sync below may still replace this state with the seeded one.
        if (backend == TerminalBackend::native)
            root.nativeAttachmentState =
                sessionId ? NativeTerminalAttachmentState::ready() : NativeTerminalAttachmentState::pending();
        surfaces.insert(root.id, root);
        layout = WorkspaceLayoutNode::leaf(root.id);
        focus = root.id;
    }

    // The members have to be set before the loop below, whose helpers look surfaces up in
    // m_surfaces and write to it.
    workspace->m_surfaces = surfaces;
    workspace->m_layout = layout;
    // A layout naming a surface twice keeps one pane id for it.
    for (const SurfaceID &leaf : layout.surfaceIds())
        if (!workspace->m_paneIds.contains(leaf))
            workspace->m_paneIds.insert(leaf, PaneID());
    workspace->m_focusedSurfaceId = focus;

    SurfaceNotificationStore &notifications = *services.terminal.notifications;
    // Walks the local copy, because syncNativeAttachmentState can change m_surfaces through
    // setSurface while the loop runs.
    for (const WorkspaceSurface &surface : std::as_const(surfaces)) {
        // beginSurfaceStart sets this mark and finishSurfaceStart clears it, so a mark found in a
        // snapshot belongs to a start that was not seen to finish. Such a surface is held as
        // interrupted until reopenSurface is called for it.
        if (surface.isStarting)
            workspace->m_interruptedStarts.insert(surface.id);
        notifications.setSurfaceWorkspaceId(surface.id.text(), id.text());
        workspace->syncNativeAttachmentState(surface, true);
        // Reads the surface back from m_surfaces, since the sync above may have updated the stored
        // one and left `surface` behind.
        if (surface.kind == WorkspaceSurfaceKind::terminal)
            workspace->ensureTmuxSession(workspace->m_surfaces.value(surface.id));
    }
    return workspace;
}

QString TerminalWorkspace::defaultBrowserStartPage() { return QStringLiteral("about:blank"); }

// As in the setters below, setting the value already held emits nothing, so a handler that writes
// the same value back does not start a loop.
void TerminalWorkspace::setWindowID(const WindowID &windowID) {
    if (m_windowID == windowID)
        return;
    m_windowID = windowID;
    emit windowIDChanged();
}

// The delegate is an interface that need not be a QObject. When it is one, it is also kept as an
// object pointer through which its destruction can be noticed. A delegate of another kind has to
// be replaced or set to null before it dies.
void TerminalWorkspace::setChangeDelegate(TerminalWorkspaceChangeDelegate *delegate) {
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

// A delegate known to be a QObject whose tracked pointer has become null was destroyed, so
// m_delegate must not be used any more. For other delegates the plain pointer is returned as it
// was set.
TerminalWorkspaceChangeDelegate *TerminalWorkspace::changeDelegate() const {
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void TerminalWorkspace::setWebViewEngine(QQmlEngine *engine) { m_webViewEngine = engine; }

QQmlEngine *TerminalWorkspace::webViewEngine() const { return qobject_cast<QQmlEngine *>(m_webViewEngine); }

// Asks for the delegate anew on each call, so one that has gone or was not set is skipped.
void TerminalWorkspace::tellDelegate() {
    if (TerminalWorkspaceChangeDelegate *delegate = changeDelegate())
        delegate->terminalWorkspaceDidChange(*this);
}

void TerminalWorkspace::setTitle(const QString &title) {
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void TerminalWorkspace::setHasCustomTitle(bool custom) {
    if (m_hasCustomTitle == custom)
        return;
    m_hasCustomTitle = custom;
    emit hasCustomTitleChanged();
}

void TerminalWorkspace::setRunningProcessName(const std::optional<QString> &name) {
    if (m_runningProcessName == name)
        return;
    m_runningProcessName = name;
    emit runningProcessNameChanged();
}

void TerminalWorkspace::setFocusedSurfaceId(const std::optional<SurfaceID> &surfaceId) {
    if (m_focusedSurfaceId == surfaceId)
        return;
    m_focusedSurfaceId = surfaceId;
    emit focusedSurfaceIdChanged();
}

// Emits orderChanged in addition only when the sequence of leaves differs. Turning a split of a
// and b from one axis to the other changes the layout but leaves the order a, b.
void TerminalWorkspace::setLayout(const WorkspaceLayoutNode &layout) {
    if (m_layout == layout)
        return;
    // Compared before the assignment, while the old layout is still there.
    const bool reordered = m_layout.surfaceIds() != layout.surfaceIds();
    m_layout = layout;
    emit layoutChanged();
    if (reordered)
        emit orderChanged();
}

// Replaces the whole map. The member and the revision are updated before the signals, so handlers
// read the new content.
void TerminalWorkspace::setSurfaces(QHash<SurfaceID, WorkspaceSurface> surfaces) {
    if (m_surfaces == surfaces)
        return;
    // Equal sizes together with every new key being present in the old map mean equal key sets.
    // Going from {a, b} to {a, c} keeps the size, but c is missing from the old map, so
    // orderChanged is emitted too.
    const bool sameKeys = m_surfaces.size() == surfaces.size() &&
                          std::all_of(surfaces.keyBegin(), surfaces.keyEnd(),
                                      [this](const SurfaceID &id) { return m_surfaces.contains(id); });
    m_surfaces = std::move(surfaces);
    ++m_surfacesRevision;
    emit surfacesChanged();
    if (!sameKeys)
        emit orderChanged();
}

// Inserts or updates by id. A new id goes through setSurfaces, which notices the added key and
// also emits orderChanged; a known id is changed in place and emits surfacesChanged alone, as the
// order cannot have changed.
void TerminalWorkspace::setSurface(const WorkspaceSurface &surface) {
    auto it = m_surfaces.find(surface.id);
    if (it == m_surfaces.end()) {
        auto surfaces = m_surfaces;
        surfaces.insert(surface.id, surface);
        setSurfaces(std::move(surfaces));
        return;
    }
    if (*it == surface)
        return;
    *it = surface;
    ++m_surfacesRevision;
    emit surfacesChanged();
}

void TerminalWorkspace::setPaneIds(QHash<SurfaceID, PaneID> paneIds) {
    if (m_paneIds == paneIds)
        return;
    m_paneIds = std::move(paneIds);
    emit paneIdsChanged();
}

// The order is that of the layout's leaves, not of the hash. A leaf without a stored surface is
// skipped, which can happen between the two setter calls of a close, and a surface without a leaf
// is left out.
QList<WorkspaceSurface> TerminalWorkspace::orderedSurfaces() const {
    QList<WorkspaceSurface> ordered;
    for (const SurfaceID &id : m_layout.surfaceIds()) {
        auto it = m_surfaces.constFind(id);
        if (it != m_surfaces.constEnd())
            ordered.append(*it);
    }
    return ordered;
}

// The root is whatever surface the first leaf names now, so it changes when that leaf is closed or
// another surface moves to the front.
std::optional<WorkspaceSurface> TerminalWorkspace::rootSurface() const {
    const auto rootId = m_layout.firstSurfaceId();
    if (!rootId)
        return std::nullopt;
    auto it = m_surfaces.constFind(*rootId);
    if (it == m_surfaces.constEnd())
        return std::nullopt;
    return *it;
}

// A single terminal is not mentioned. One terminal and two browsers give "2 browsers", three
// terminals and one browser give "3 terminals, 1 browser", and a lone terminal gives "Workspace".
QString TerminalWorkspace::previewText() const {
    int terminals = 0, browsers = 0, markdowns = 0;
    for (const WorkspaceSurface &surface : m_surfaces) {
        switch (surface.kind) {
        case WorkspaceSurfaceKind::terminal: ++terminals; break;
        case WorkspaceSurfaceKind::browser: ++browsers; break;
        case WorkspaceSurfaceKind::markdown: ++markdowns; break;
        }
    }
    QStringList parts;
    if (terminals >= 2)
        parts.append(QStringLiteral("%1 terminals").arg(terminals));
    if (browsers >= 1)
        parts.append(QStringLiteral("%1 browser%2").arg(browsers).arg(browsers != 1 ? QStringLiteral("s") : QString()));
    if (markdowns >= 1)
        parts.append(
            QStringLiteral("%1 markdown%2").arg(markdowns).arg(markdowns != 1 ? QStringLiteral("s") : QString()));
    return parts.isEmpty() ? QStringLiteral("Workspace") : parts.join(QStringLiteral(", "));
}

// Only native terminals can be held back, and only while their recorded state is something other
// than ready. One without a recorded state counts as ready.
bool TerminalWorkspace::buildsView(const WorkspaceSurface &surface) const {
    if (surface.kind != WorkspaceSurfaceKind::terminal || surface.terminalBackend != TerminalBackend::native)
        return true;
    const auto state = m_nativeStates.constFind(surface.id);
    return state == m_nativeStates.constEnd() || state->isReady();
}

// True for a stored surface that is not marked, has not finished a start in this object's lifetime
// and is not held as interrupted.
bool TerminalWorkspace::needsStartMark(const SurfaceID &surfaceId) const {
    const auto surface = m_surfaces.constFind(surfaceId);
    return surface != m_surfaces.constEnd() && !surface->isStarting && !m_startedSurfaces.contains(surfaceId) &&
           !m_interruptedStarts.contains(surfaceId);
}

// Marks the surface as starting and asks for a save before it is up, so that a program ending
// during the start leaves the mark in the snapshot for restore() to find. The other surfaces whose
// views are about to be built are marked in the same pass, so their own calls return early and one
// save covers them all.
void TerminalWorkspace::beginSurfaceStart(const SurfaceID &surfaceId) {
    if (!needsStartMark(surfaceId))
        return;
    QHash<SurfaceID, WorkspaceSurface> surfaces = m_surfaces;
    // The surface asked for is marked even when buildsView is false, while the others need both
    // conditions. needsStartMark reads m_surfaces and not the copy, so marks set earlier in the
    // loop do not affect later surfaces.
    for (auto it = surfaces.begin(); it != surfaces.end(); ++it)
        if (it.key() == surfaceId || (needsStartMark(it.key()) && buildsView(*it)))
            it->isStarting = true;
    setSurfaces(std::move(surfaces));
    tellDelegate();
    // Fetches the delegate again, because the call just made may have replaced or destroyed it.
    if (TerminalWorkspaceChangeDelegate *delegate = changeDelegate())
        delegate->terminalWorkspaceNeedsSaving(*this);
}

// An interrupted surface is ignored here until reopenSurface releases it, so its mark is not
// cleared by accident.
void TerminalWorkspace::finishSurfaceStart(const SurfaceID &surfaceId) {
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd() || m_interruptedStarts.contains(surfaceId))
        return;
    // Recorded even when the surface carries no mark, so that a later beginSurfaceStart does not
    // mark a surface that is already running.
    m_startedSurfaces.insert(surfaceId);
    if (!it->isStarting)
        return;
    WorkspaceSurface surface = *it;
    surface.isStarting = false;
    setSurface(surface);
    tellDelegate();
}

// Lets an interrupted surface start again. Because isStarting stays true, the surfaces compare
// equal and setSurfaces would emit nothing, so the revision and the signal are raised by hand. A
// second call finds nothing to remove and does nothing.
void TerminalWorkspace::reopenSurface(const SurfaceID &surfaceId) {
    if (!m_interruptedStarts.remove(surfaceId))
        return;
    // The views look again; the mark stays until the surface is up.
    ++m_surfacesRevision;
    emit surfacesChanged();
}

void TerminalWorkspace::reopenSurface(const QString &surfaceId) {
    if (const auto id = surfaceIdFromText(surfaceId))
        reopenSurface(*id);
}

// Puts a surface into the same condition as one restored with its mark still set:
// finishSurfaceStart leaves it alone until it is reopened.
void TerminalWorkspace::markStartInterrupted(const SurfaceID &surfaceId) {
    if (!m_surfaces.contains(surfaceId))
        return;
    m_interruptedStarts.insert(surfaceId);
    // The check above matters here, because operator[] would insert a default surface for an
    // unknown id.
    m_surfaces[surfaceId].isStarting = true;
    ++m_surfacesRevision;
    emit surfacesChanged();
    tellDelegate();
}

// Drops the marks of starts still under way, so a snapshot taken afterwards does not report them
// as interrupted. Surfaces already held as interrupted keep theirs.
void TerminalWorkspace::settleSurfaceStarts() {
    QHash<SurfaceID, WorkspaceSurface> surfaces = m_surfaces;
    for (auto it = surfaces.begin(); it != surfaces.end(); ++it)
        if (!m_interruptedStarts.contains(it.key()))
            it->isStarting = false;
    if (surfaces == m_surfaces)
        return;
    setSurfaces(std::move(surfaces));
    tellDelegate();
}

// Surfaces are written in layout order, so one that has no leaf is not saved.
TerminalWorkspaceSnapshot TerminalWorkspace::makeSnapshot() const {
    return TerminalWorkspaceSnapshot{m_title, orderedSurfaces(), m_layout, m_focusedSurfaceId, m_hasCustomTitle};
}

// Focusing the surface that already has the focus emits no signal, but it still marks its
// notifications read and tells the delegate.
void TerminalWorkspace::focusSurface(const SurfaceID &surfaceId) {
    if (!m_surfaces.contains(surfaceId))
        return;
    setFocusedSurfaceId(surfaceId);
    SurfaceNotificationStore &notifications = *m_services.terminal.notifications;
    notifications.setFocusedSurface(surfaceId.text(), m_id.text());
    notifications.markRead(surfaceId.text());
    tellDelegate();
}

// The index counts in layout order, as in orderedSurfaceIdTexts, and one out of range is ignored.
void TerminalWorkspace::focusSurfaceAtIndex(int index) {
    const QList<WorkspaceSurface> ordered = orderedSurfaces();
    if (index < 0 || index >= ordered.size())
        return;
    focusSurface(ordered.at(index).id);
}

// Moves the focus by `delta` places in layout order and wraps at both ends. When the focused
// surface is missing or unknown, counting starts at the first one.
void TerminalWorkspace::focusAdjacentSurface(int delta) {
    const QList<WorkspaceSurface> ordered = orderedSurfaces();
    const int n = int(ordered.size());
    if (n == 0)
        return;
    int position = 0;
    if (m_focusedSurfaceId)
        for (int i = 0; i < n; ++i)
            if (ordered.at(i).id == *m_focusedSurfaceId) {
                position = i;
                break;
            }
    // The remainder of a negative number is negative in C++, hence the second step. With three
    // surfaces, position 0 and delta -1, -1 % 3 is -1, adding 3 gives 2, and the last surface is
    // chosen; position 2 and delta 1 give 0.
    const int target = ((position + delta) % n + n) % n;
    focusSurface(ordered.at(target).id);
}

// Builds a surface with the workspace's defaults and hands it to insertSurface, which places and
// focuses it. The id is the one the new WorkspaceSurface already carries.
SurfaceID TerminalWorkspace::addSurface(WorkspaceSurfaceKind kind, WorkspaceSplitAxis axis) {
    if (kind == WorkspaceSurfaceKind::markdown)
        return addMarkdownSurface(QString(), axis);
    WorkspaceSurface surface;
    surface.kind = kind;
    surface.createdAt = now();
    if (kind == WorkspaceSurfaceKind::browser) {
        surface.title = QStringLiteral("Browser");
        surface.subtitle = defaultBrowserStartPage();
        surface.browserURLString = defaultBrowserStartPage();
        // Neither the tmux nor the native steps apply to this value, so no session is set up for a
        // browser.
        surface.terminalBackend = TerminalBackend::ghostty;
        return insertSurface(surface, axis);
    }
    surface.title = QStringLiteral("Terminal");
    surface.subtitle = m_defaultWorkingDirectory.value_or(QStringLiteral("Shell session"));
    surface.terminalWorkingDirectory = m_defaultWorkingDirectory;
    surface.terminalBackend = m_backend;
    if (m_backend == TerminalBackend::tmux) {
        surface.tmuxSocketName = m_tmuxSocketName ? *m_tmuxSocketName : derivedSocketName(m_defaultWorkingDirectory);
        surface.tmuxSessionName = derivedSessionName(surface.id);
    }
    // Starts as pending, so buildsView holds the view back until markNativeReady is called with a
    // session id.
    if (m_backend == TerminalBackend::native)
        surface.nativeAttachmentState = NativeTerminalAttachmentState::pending();
    return insertSurface(surface, axis);
}

// Also serves addSurface, which passes an empty path.
SurfaceID TerminalWorkspace::addMarkdownSurface(const QString &filePath, WorkspaceSplitAxis axis) {
    const QString path = standardizedPath(filePath);
    WorkspaceSurface surface;
    surface.kind = WorkspaceSurfaceKind::markdown;
    const QString name = QFileInfo(path).fileName();
    // A path ending in readme.md gives the title "readme.md"; a path without a file name, such as
    // an empty one, gives "Markdown".
    surface.title = name.isEmpty() ? QStringLiteral("Markdown") : name;
    surface.subtitle = path;
    surface.markdownFilePath = path;
    surface.createdAt = now();
    surface.terminalBackend = TerminalBackend::ghostty;
    return insertSurface(surface, axis);
}

// The surface, its pane id and its native state are stored before the layout names it, so a
// handler of layoutChanged finds complete data for the new leaf. The focus comes last, since
// focusSurface accepts stored surfaces only.
SurfaceID TerminalWorkspace::insertSurface(const WorkspaceSurface &surface, WorkspaceSplitAxis axis) {
    setSurface(surface);
    auto paneIds = m_paneIds;
    paneIds.insert(surface.id, PaneID());
    setPaneIds(std::move(paneIds));
    m_services.terminal.notifications->setSurfaceWorkspaceId(surface.id.text(), m_id.text());
    syncNativeAttachmentState(surface, false);
    if (surface.kind == WorkspaceSurfaceKind::terminal)
        ensureTmuxSession(m_surfaces.value(surface.id));
    // The new surface splits the focused one, or the first leaf when nothing has the focus. In an
    // empty layout its own id stands in as the target.
    const SurfaceID target = m_focusedSurfaceId ? *m_focusedSurfaceId : m_layout.firstSurfaceId().value_or(surface.id);
    setLayout(m_layout.inserting(surface.id, target, axis));
    focusSurface(surface.id);
    tellDelegate();
    return surface.id;
}

// Does nothing for the last surface, so a workspace keeps at least one. The surface leaves the
// maps and the layout first, and what stands behind it is released afterwards from the copy taken
// here, when the model no longer refers to it.
void TerminalWorkspace::closeSurface(const SurfaceID &surfaceId) {
    if (!m_surfaces.contains(surfaceId) || m_surfaces.size() < 2)
        return;
    auto surfaces = m_surfaces;
    const WorkspaceSurface closed = surfaces.take(surfaceId);
    setSurfaces(surfaces);
    // When the removal leaves no tree, the layout becomes a single leaf of a remaining surface.
    // That one is taken in hash order, so which it is cannot be relied on.
    if (auto remaining = m_layout.removingSurface(surfaceId))
        setLayout(*remaining);
    else
        setLayout(WorkspaceLayoutNode::leaf(m_surfaces.isEmpty() ? surfaceId : m_surfaces.constBegin().key()));
    auto paneIds = m_paneIds;
    paneIds.remove(surfaceId);
    setPaneIds(std::move(paneIds));
    m_nativeStates.remove(surfaceId);
    m_services.terminal.notifications->removeSurface(surfaceId.text());
    releaseSurface(closed);
    // Closing an unfocused surface leaves the focus where it was. Otherwise it goes to the first
    // leaf, and focusSurface then repeats the id to bring the notification store up to date.
    if (m_focusedSurfaceId == surfaceId) {
        setFocusedSurfaceId(m_layout.firstSurfaceId());
        if (m_focusedSurfaceId)
            focusSurface(*m_focusedSurfaceId);
    }
    tellDelegate();
}

// Tells the store again which surface has the focus, without changing the focus here or marking
// notifications as read.
void TerminalWorkspace::announceFocusedSurface() {
    if (m_focusedSurfaceId)
        m_services.terminal.notifications->setFocusedSurface(m_focusedSurfaceId->text(), m_id.text());
}

// Lets go of what lives outside the model for one surface: web views and markdown models in the
// registries of the engine, or the terminal's registration and session.
void TerminalWorkspace::releaseSurface(const WorkspaceSurface &surface) {
    const QString key = surface.id.text();
    switch (surface.kind) {
    case WorkspaceSurfaceKind::browser:
        // The registry is looked up by engine, so without one there is nothing to look in.
        if (m_webViewEngine)
            BrowserSurfaceRegistry::forEngine(qobject_cast<QQmlEngine *>(m_webViewEngine))->removeWebView(key);
        break;
    case WorkspaceSurfaceKind::markdown:
        // Models and pages exist only once a view of an engine has shown the surface.
        if (m_webViewEngine) {
            auto *engine = qobject_cast<QQmlEngine *>(m_webViewEngine);
            MarkdownSurfaceRegistry::forEngine(engine)->removeSurface(key);
            MarkdownWebViewRegistry::forEngine(engine)->removeWebView(key);
        }
        break;
    case WorkspaceSurfaceKind::terminal: tearDownTerminalSurface(surface); break;
    }
}

// Blank titles are ignored and others are trimmed, so " build " becomes "build". The custom mark
// keeps later surface titles from replacing the workspace's title, and a root terminal gets the
// same title and mark, so its program cannot rename it either.
void TerminalWorkspace::renameWorkspace(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    setTitle(trimmed);
    setHasCustomTitle(true);
    if (auto root = rootSurface(); root && root->kind == WorkspaceSurfaceKind::terminal) {
        root->title = trimmed;
        root->hasCustomTitle = true;
        setSurface(*root);
    }
    tellDelegate();
}

// Shared by renaming and by titles coming from the terminal. Surfaces with a custom title are left
// alone, and so are blank titles. The workspace takes over the title only from its first leaf and
// only while it has no custom title itself.
void TerminalWorkspace::retitleSurface(const SurfaceID &surfaceId, const QString &title, bool fromTerminal) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd() || it->hasCustomTitle)
        return;
    WorkspaceSurface surface = *it;
    surface.title = trimmed;
    // Only titles from the terminal reset the subtitle; a rename keeps the one shown.
    if (fromTerminal)
        surface.subtitle = QStringLiteral("Shell session");
    setSurface(surface);
    if (!m_hasCustomTitle && m_layout.firstSurfaceId() == surfaceId)
        setTitle(trimmed);
    tellDelegate();
}

void TerminalWorkspace::renameSurface(const SurfaceID &surfaceId, const QString &title) {
    retitleSurface(surfaceId, title, false);
}

void TerminalWorkspace::applyTerminalTitle(const SurfaceID &surfaceId, const QString &title) {
    retitleSurface(surfaceId, title, true);
}

// The directory is stored as it comes, even when blank, but a blank one does not replace the
// subtitle.
void TerminalWorkspace::applyTerminalWorkingDirectory(const SurfaceID &surfaceId, const QString &directory) {
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd())
        return;
    WorkspaceSurface surface = *it;
    surface.terminalWorkingDirectory = directory;
    if (!directory.trimmed().isEmpty())
        surface.subtitle = directory;
    setSurface(surface);
    tellDelegate();
}

// Only the first leaf's process counts for the workspace. A missing or blank name clears the
// stored one, which leaves the titles as they are.
void TerminalWorkspace::updateRunningProcessName(const SurfaceID &surfaceId, const std::optional<QString> &name) {
    std::optional<QString> trimmed;
    if (name && !name->trimmed().isEmpty())
        trimmed = name->trimmed();
    if (m_layout.firstSurfaceId() != surfaceId)
        return;
    if (m_runningProcessName == trimmed)
        return;
    setRunningProcessName(trimmed);
    if (!m_hasCustomTitle && trimmed) {
        auto root = rootSurface();
        // A process name replaces only a default or empty title. With the root titled "Terminal",
        // a process vim makes both titles "vim"; when htop follows, the root is no longer
        // "Terminal", so only the running process name changes.
        if (root && root->kind == WorkspaceSurfaceKind::terminal &&
            (root->title == u"Terminal" || root->title.isEmpty())) {
            setTitle(*trimmed);
            root->title = *trimmed;
            setSurface(*root);
        }
    }
    tellDelegate();
}

// Address and title are independent, and a missing or empty one keeps the value already there. The
// address also becomes the subtitle.
void TerminalWorkspace::updateBrowserSurface(const SurfaceID &surfaceId, const std::optional<QString> &address,
                                             const std::optional<QString> &title) {
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd())
        return;
    WorkspaceSurface surface = *it;
    if (address && !address->isEmpty()) {
        surface.browserURLString = *address;
        surface.subtitle = *address;
    }
    // Trimming serves the blank check only; the title is stored with its spaces.
    if (title && !title->trimmed().isEmpty())
        surface.title = *title;
    setSurface(surface);
    tellDelegate();
}

void TerminalWorkspace::updateBrowserSurface(const QString &surfaceId, const std::optional<QString> &address,
                                             const std::optional<QString> &title) {
    if (auto id = surfaceIdFromText(surfaceId))
        updateBrowserSurface(*id, address, title);
}

// Native attachment marks.

void TerminalWorkspace::markNativePending(const SurfaceID &surfaceId) {
    // As in the two marks below, unknown ids, other kinds and other backends are ignored, so a
    // late answer for a closed surface changes nothing.
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd() || it->kind != WorkspaceSurfaceKind::terminal ||
        it->terminalBackend != TerminalBackend::native)
        return;
    // The state is kept twice: buildsView reads this map, while the surface's own field is what
    // goes into the snapshot. Both have to be written together, the map before setSurface emits.
    m_nativeStates.insert(surfaceId, NativeTerminalAttachmentState::pending());
    WorkspaceSurface surface = *it;
    surface.nativeAttachmentState = NativeTerminalAttachmentState::pending();
    setSurface(surface);
    tellDelegate();
}

// Stores the session id along with the state, because tearDownTerminalSurface needs it to end the
// session later.
void TerminalWorkspace::markNativeReady(const SurfaceID &surfaceId, const QString &sessionId) {
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd() || it->kind != WorkspaceSurfaceKind::terminal ||
        it->terminalBackend != TerminalBackend::native)
        return;
    WorkspaceSurface surface = *it;
    surface.sessionId = sessionId;
    surface.nativeAttachmentState = NativeTerminalAttachmentState::ready();
    // The map first, so observers of the surface see both.
    m_nativeStates.insert(surfaceId, NativeTerminalAttachmentState::ready());
    setSurface(surface);
    tellDelegate();
}

// Without keepSessionId the id is forgotten, so closing the surface later has no session to end.
// Keeping it preserves the link to a session that may still exist. The message reaches the views
// through surfaceData.
void TerminalWorkspace::markNativeUnavailable(const SurfaceID &surfaceId, const std::optional<QString> &message,
                                              bool keepSessionId) {
    auto it = m_surfaces.constFind(surfaceId);
    if (it == m_surfaces.constEnd() || it->kind != WorkspaceSurfaceKind::terminal ||
        it->terminalBackend != TerminalBackend::native)
        return;
    WorkspaceSurface surface = *it;
    if (!keepSessionId)
        surface.sessionId.reset();
    surface.nativeAttachmentState = NativeTerminalAttachmentState::unavailable(message);
    m_nativeStates.insert(surfaceId, NativeTerminalAttachmentState::unavailable(message));
    setSurface(surface);
    tellDelegate();
}

// Restart.

WorkspaceSurface TerminalWorkspace::restartedTerminalSurface(const WorkspaceSurface &old,
                                                             const SurfaceID &newId) const {
    // Carries over the title, directory, command, run id and backend. The session id is left unset
    // and the start mark is not copied, so the replacement does not refer to the session that is
    // being ended.
    WorkspaceSurface s;
    s.id = newId;
    s.kind = WorkspaceSurfaceKind::terminal;
    s.createdAt = now();
    s.title = old.title;
    s.hasCustomTitle = old.hasCustomTitle;
    s.terminalWorkingDirectory =
        old.terminalWorkingDirectory ? old.terminalWorkingDirectory : m_defaultWorkingDirectory;
    // The old directory comes first, then the workspace's default, and the old subtitle only when
    // neither is set.
    s.subtitle =
        old.terminalWorkingDirectory ? *old.terminalWorkingDirectory : m_defaultWorkingDirectory.value_or(old.subtitle);
    s.terminalCommand = old.terminalCommand;
    s.runId = old.runId;
    s.terminalBackend = old.terminalBackend;
    if (old.terminalBackend == TerminalBackend::tmux) {
        // Tried in order: the old surface's socket, the workspace's, and one derived from the
        // directory chosen above, which therefore has to be set before this line.
        s.tmuxSocketName = old.tmuxSocketName ? *old.tmuxSocketName
                           : m_tmuxSocketName ? *m_tmuxSocketName
                                              : derivedSocketName(s.terminalWorkingDirectory);
        // Derived from the new id, so the replacement does not ask for the name of the session
        // that tearDownTerminalSurface kills.
        s.tmuxSessionName = derivedSessionName(newId);
    }
    if (old.terminalBackend == TerminalBackend::native)
        s.nativeAttachmentState = NativeTerminalAttachmentState::pending();
    return s;
}

// Removes the terminal from the notification store and the registry, then ends the session behind
// it. It works from the surface passed in and does not touch the workspace's own maps, which
// callers update themselves.
void TerminalWorkspace::tearDownTerminalSurface(const WorkspaceSurface &old) {
    m_services.terminal.notifications->removeSurface(old.id.text());
    m_services.terminal.registry->unregister(old.id.text());
    switch (old.terminalBackend) {
    case TerminalBackend::ghostty: break;
    case TerminalBackend::tmux:
        // Both names are needed to address a tmux session, so with either missing none is killed.
        if (old.tmuxSocketName && old.tmuxSessionName)
            tmuxKillSession(old.tmuxSocketName->toStdString(), old.tmuxSessionName->toStdString(),
                            tmuxSetupEnvironment());
        break;
    case TerminalBackend::native:
        // A surface still waiting for its session has no id yet and nothing to end here.
        if (old.sessionId)
            terminateDaemonSession(*m_services.terminal.sessions, *old.sessionId);
        break;
    }
}

// Replaces the layout's terminals by new surfaces with new ids, in the same places and panes, and
// leaves browsers and markdown alone. The changes are collected in copies and published together,
// so observers do not see a signal for each terminal. Returns false when there is no terminal to
// restart.
bool TerminalWorkspace::restartTerminalSurfaces() {
    QList<WorkspaceSurface> terminals;
    for (const WorkspaceSurface &surface : orderedSurfaces())
        if (surface.kind == WorkspaceSurfaceKind::terminal)
            terminals.append(surface);
    if (terminals.isEmpty())
        return false;
    const std::optional<SurfaceID> focused = m_focusedSurfaceId;
    auto surfaces = m_surfaces;
    auto paneIds = m_paneIds;
    auto states = m_nativeStates;
    // Maps old ids to new ones; the layout and the focus are translated with it below.
    QHash<SurfaceID, SurfaceID> map;
    QList<WorkspaceSurface> replacements;
    for (const WorkspaceSurface &old : std::as_const(terminals)) {
        const SurfaceID newId;
        const WorkspaceSurface replacement = restartedTerminalSurface(old, newId);
        // Uses the old surface's names and session id, which the replacement does not carry in
        // full.
        tearDownTerminalSurface(old);
        map.insert(old.id, newId);
        surfaces.remove(old.id);
        surfaces.insert(newId, replacement);
        // The pane id moves to the new surface, so the pane stays the same for those who follow
        // it. It is read before the old entry is removed on the next line.
        paneIds.insert(newId, paneIds.contains(old.id) ? paneIds.value(old.id) : PaneID());
        paneIds.remove(old.id);
        states.remove(old.id);
        replacements.append(replacement);
    }
    setSurfaces(std::move(surfaces));
    setLayout(m_layout.remappingSurfaceIds(map));
    setPaneIds(std::move(paneIds));
    // Has to come before the loop below, which seeds the replacements' states in m_nativeStates;
    // assigned later, the copy would wipe them out.
    m_nativeStates = std::move(states);

    // A restarted surface passes its focus to its replacement, a surface that was not restarted
    // keeps it, and otherwise the first leaf gets it.
    if (focused && map.contains(*focused))
        setFocusedSurfaceId(map.value(*focused));
    else if (focused && m_surfaces.contains(*focused))
        setFocusedSurfaceId(focused);
    else
        setFocusedSurfaceId(m_layout.firstSurfaceId());

    SurfaceNotificationStore &notifications = *m_services.terminal.notifications;
    // Runs after the maps are published, because the sync and the read-back look the replacements
    // up in m_surfaces.
    for (const WorkspaceSurface &replacement : std::as_const(replacements)) {
        notifications.setSurfaceWorkspaceId(replacement.id.text(), m_id.text());
        syncNativeAttachmentState(replacement, false);
        ensureTmuxSession(m_surfaces.value(replacement.id));
    }
    // The store knew the focus under the old id, so it is told again. This is needed even when the
    // focused surface was not restarted, as the store may have lost track of nothing but is cheap
    // to keep in step.
    if (m_focusedSurfaceId) {
        notifications.setFocusedSurface(m_focusedSurfaceId->text(), m_id.text());
        notifications.markRead(m_focusedSurfaceId->text());
    }
    tellDelegate();
    return true;
}

// Collects the setups of all surfaces and hands them over as one batch, unlike ensureTmuxSession,
// which runs a single one. Surfaces for which tmuxSessionSetup gives nothing are skipped, and an
// empty batch is not sent.
void TerminalWorkspace::ensureTmuxSessions() {
    if (!m_services.createTmuxSessions)
        return;
    std::vector<TmuxSessionSetup> setups;
    for (const WorkspaceSurface &surface : std::as_const(m_surfaces))
        if (auto setup = tmuxSessionSetup(surface, m_defaultWorkingDirectory))
            setups.push_back(std::move(*setup));
    if (!setups.empty())
        createMissingTmuxSessions(std::move(setups));
}

// Writes the seeded state to the map and to the stored surface, so both agree from the beginning.
// When there is nothing to seed, both are left alone. `restoring` is passed on, because a saved
// surface and a new one may be seeded differently.
void TerminalWorkspace::syncNativeAttachmentState(const WorkspaceSurface &surface, bool restoring) {
    const auto state = seededNativeAttachmentState(surface, restoring);
    if (!state)
        return;
    m_nativeStates.insert(surface.id, *state);
    auto it = m_surfaces.constFind(surface.id);
    if (it == m_surfaces.constEnd())
        return;
    WorkspaceSurface updated = *it;
    updated.nativeAttachmentState = *state;
    setSurface(updated);
}

// Does nothing when the surface needs no tmux session or when the services have creating them
// switched off.
void TerminalWorkspace::ensureTmuxSession(const WorkspaceSurface &surface) {
    const auto setup = tmuxSessionSetup(surface, m_defaultWorkingDirectory);
    if (!setup || !m_services.createTmuxSessions)
        return;
    runTmuxSessionSetup(*setup, tmuxSetupEnvironment());
}

// The views' side.

std::optional<SurfaceID> TerminalWorkspace::surfaceIdFromText(const QString &text) const {
    // An empty text means no surface and is not given to the parser. Callers treat a missing id as
    // a request to ignore.
    if (text.isEmpty())
        return std::nullopt;
    return SurfaceID::fromString(text);
}

QVariantMap TerminalWorkspace::layoutTree() const { return treeMap(m_layout); }

// Uses the same order as focusSurfaceAtIndex, so a position in this list can be passed there as
// the index.
QStringList TerminalWorkspace::orderedSurfaceIdTexts() const {
    QStringList ids;
    for (const WorkspaceSurface &surface : orderedSurfaces())
        ids.append(surface.id.text());
    return ids;
}

// Gives a view one surface as a flat map. An unknown or unreadable id gives an empty map, so
// callers have to expect missing keys.
QVariantMap TerminalWorkspace::surfaceData(const QString &surfaceId) const {
    const auto id = surfaceIdFromText(surfaceId);
    if (!id)
        return {};
    auto it = m_surfaces.constFind(*id);
    if (it == m_surfaces.constEnd())
        return {};
    const WorkspaceSurface &s = *it;
    const auto stored = m_nativeStates.constFind(s.id);
    // The state in the map wins over the surface's own field, which serves only when the map has
    // no entry. buildsView looks at the same map, so text and view agree.
    const auto state = stored != m_nativeStates.constEnd() ? std::optional(*stored) : s.nativeAttachmentState;
    return {{QStringLiteral("id"), s.id.text()},
            {QStringLiteral("kind"), workspaceSurfaceKindText(s.kind)},
            {QStringLiteral("title"), s.title},
            {QStringLiteral("subtitle"), s.subtitle},
            {QStringLiteral("hasCustomTitle"), s.hasCustomTitle},
            {QStringLiteral("browserURLString"), optionalVariant(s.browserURLString)},
            {QStringLiteral("terminalWorkingDirectory"), optionalVariant(s.terminalWorkingDirectory)},
            {QStringLiteral("terminalCommand"), optionalVariant(s.terminalCommand)},
            {QStringLiteral("runId"), optionalVariant(s.runId)},
            {QStringLiteral("terminalBackend"), terminalBackendText(s.terminalBackend)},
            {QStringLiteral("tmuxSocketName"), optionalVariant(s.tmuxSocketName)},
            {QStringLiteral("tmuxSessionName"), optionalVariant(s.tmuxSessionName)},
            {QStringLiteral("sessionId"), optionalVariant(s.sessionId)},
            {QStringLiteral("markdownFilePath"), optionalVariant(s.markdownFilePath)},
            {QStringLiteral("nativeState"), stateText(state)},
            {QStringLiteral("nativeMessage"), state ? optionalVariant(state->message()) : QVariant()}};
}

// An unknown id gives an empty text; no pane id is created by asking.
QString TerminalWorkspace::paneIdOf(const QString &surfaceId) const {
    const auto id = surfaceIdFromText(surfaceId);
    return id && m_paneIds.contains(*id) ? m_paneIds.value(*id).text() : QString();
}

void TerminalWorkspace::focusSurface(const QString &surfaceId) {
    if (auto id = surfaceIdFromText(surfaceId))
        focusSurface(*id);
}

void TerminalWorkspace::closeSurface(const QString &surfaceId) {
    if (auto id = surfaceIdFromText(surfaceId))
        closeSurface(*id);
}

// Both texts have to be recognised before anything is added. Otherwise the result is an empty text
// and the workspace is unchanged.
QString TerminalWorkspace::addSurface(const QString &kind, const QString &axis) {
    const auto surfaceKind = workspaceSurfaceKindFromText(kind);
    const auto splitAxis = workspaceSplitAxisFromText(axis);
    if (!surfaceKind || !splitAxis)
        return {};
    return addSurface(*surfaceKind, *splitAxis).text();
}

void TerminalWorkspace::renameSurface(const QString &surfaceId, const QString &title) {
    if (auto id = surfaceIdFromText(surfaceId))
        renameSurface(*id, title);
}

void TerminalWorkspace::applyTerminalTitle(const QString &surfaceId, const QString &title) {
    if (auto id = surfaceIdFromText(surfaceId))
        applyTerminalTitle(*id, title);
}

void TerminalWorkspace::applyTerminalWorkingDirectory(const QString &surfaceId, const QString &directory) {
    if (auto id = surfaceIdFromText(surfaceId))
        applyTerminalWorkingDirectory(*id, directory);
}

void TerminalWorkspace::updateRunningProcessName(const QString &surfaceId, const QString &name) {
    // A null string stands for "no process". An empty one ends the same way, because the typed
    // overload treats blank names as missing.
    if (auto id = surfaceIdFromText(surfaceId))
        updateRunningProcessName(*id, name.isNull() ? std::nullopt : std::optional<QString>(name));
}

} // namespace Quenlark
