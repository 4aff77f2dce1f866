/*
 * Connects one surface of a TerminalWorkspace, chosen by workspace and surface id, with the view
 * and terminal that show it. refresh() copies the surface's record and native state out of the
 * workspace, and the content name, status texts and command are worked out from that copy. Events
 * of the terminal go the other way, as calls on the workspace, the tab sink or the notification
 * store, and their effects return through surfacesChanged. The controller also marks a surface as
 * starting before its content is built and clears the mark once the content is up. A terminal
 * surface is registered with the process tracker while it is wanted and on screen.
 */
#include "workspaces/WorkspaceSurfaceController.h"

#include "workspaces/TerminalCommandLines.h"
#include "workspaces/TerminalTabSink.h"

#include "commands/KeyboardShortcutSettings.h"
#include "commands/ShortcutCommandSink.h"
#include "commands/ShortcutKeyMap.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalProcessTracker.h"
#include "terminal/TmuxHelpers.h"

#include <QMetaProperty>
#include <QQuickWindow>

namespace Quenlark {

namespace {

// A start that has not ended the application this long after its view was built is up.
constexpr int startDeadlineMs = 10000;

} // namespace

WorkspaceSurfaceController::WorkspaceSurfaceController(QObject *parent) : QObject(parent) {}

// Takes back what others hold of this controller: the callbacks in the terminal and the
// registration in the tracker.
WorkspaceSurfaceController::~WorkspaceSurfaceController() {
    if (m_terminal)
        m_terminal->setCallbacks({});
    if (m_registered && m_tracker)
        m_tracker->unregisterSurface(m_surfaceId);
}

// Null without a workspace, or when its services have no store; callers test the result before
// use.
SurfaceNotificationStore *WorkspaceSurfaceController::notifications() const {
    return m_workspace ? m_workspace->services().terminal.notifications : nullptr;
}

void WorkspaceSurfaceController::setWorkspace(TerminalWorkspace *workspace) {
    if (m_workspace == workspace)
        return;
    // The old workspace's signals are cut first, so none of them can refresh this controller once
    // it shows another workspace.
    disconnect(m_surfacesConnection);
    disconnect(m_focusConnection);
    disconnect(m_unreadConnection);
    if (m_registered) {
        // Registered with the old workspace's tracker.
        if (m_tracker)
            m_tracker->unregisterSurface(m_surfaceId);
        m_registered = false;
    }
    // The watched content belongs to the old workspace. Left running, the watch would report the
    // start as finished to the new one.
    stopWatchingStart();
    m_workspace = workspace;
    if (workspace) {
        m_surfacesConnection =
            connect(workspace, &TerminalWorkspace::surfacesChanged, this, &WorkspaceSurfaceController::refresh);
        m_focusConnection = connect(workspace, &TerminalWorkspace::focusedSurfaceIdChanged, this, [this] {
            emit changed();
            followFocus();
        });
        if (SurfaceNotificationStore *store = notifications())
            m_unreadConnection =
                connect(store, &SurfaceNotificationStore::changed, this, &WorkspaceSurfaceController::unreadChanged);
        // A terminal set before the workspace gets its services here; one set afterwards gets them
        // in setTerminal.
        if (m_terminal)
            m_terminal->setServices(workspace->services().terminal);
    }
    // The cached surface is still the old one at this point. refresh() replaces it next, and must
    // run before updateTracking() and followFocus(), which both decide from that copy.
    emit workspaceChanged();
    refresh();
    updateTracking();
    followFocus();
}

void WorkspaceSurfaceController::setSurfaceId(const QString &surfaceId) {
    if (m_surfaceId == surfaceId)
        return;
    // Must come before the id changes, as the tracker knows the registration by the old id.
    if (m_registered) {
        if (m_tracker)
            m_tracker->unregisterSurface(m_surfaceId);
        m_registered = false;
    }
    stopWatchingStart();
    m_surfaceId = surfaceId;
    emit surfaceIdChanged();
    refresh();
    updateTracking();
    followFocus();
}

// States a wish only; updateTracking() weighs it against the surface's kind and the view's window
// before anything is registered.
void WorkspaceSurfaceController::setTracking(bool tracking) {
    if (m_tracking == tracking)
        return;
    m_tracking = tracking;
    emit trackingChanged();
    updateTracking();
}

void WorkspaceSurfaceController::setTerminal(TerminalView *terminal) {
    if (m_terminal == terminal)
        return;
    // The terminal let go may live on, and its events must no longer act on this surface.
    if (m_terminal)
        m_terminal->setCallbacks({});
    m_terminal = terminal;
    if (terminal) {
        terminal->setCallbacks(terminalCallbacks());
        followFocus();
        // Without a workspace yet, setWorkspace hands the services over later.
        if (m_workspace)
            terminal->setServices(m_workspace->services().terminal);
    }
    emit terminalChanged();
}

// Of a split, only the focused surface's terminal has the keyboard: it takes
// it when it comes on screen, and at once when the workspace's focus moves to
// it; the others never take it by themselves (so panes built anew by a layout
// change do not race for it).
void WorkspaceSurfaceController::followFocus() {
    // Without a workspace or a surface, focused() is false, so the terminal is told not to take
    // the keyboard.
    if (m_terminal)
        m_terminal->setTakesKeyboard(focused());
}

void WorkspaceSurfaceController::setRestartAvailable(bool available) {
    if (m_restartAvailable == available)
        return;
    m_restartAvailable = available;
    emit restartAvailableChanged();
}

// Every event of the terminal, each to its rule here. A handler may end this
// controller (closing a surface rebuilds the views), so each holds it weakly.
TerminalCallbacks WorkspaceSurfaceController::terminalCallbacks() {
    // Becomes null when the controller is destroyed, which each handler checks before it touches a
    // member.
    QPointer self(this);
    // Wraps a method without arguments in such a check; events that carry values have their own
    // lambdas below.
    const auto call = [self](void (WorkspaceSurfaceController::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    TerminalCallbacks c;
    c.onClose = call(&WorkspaceSurfaceController::requestClose);
    // processExited() returns true only when this is the last surface, and then the tab is told.
    // If it closed the surface instead, it returns false and the controller, which may be gone by
    // then, is not touched again.
    c.onProcessExited = [self] {
        if (self && self->processExited())
            if (TerminalTabSink *sink = self->tabSink())
                sink->terminalTabProcessExited(self->m_workspace->tabId());
    };
    c.onFocus = call(&WorkspaceSurfaceController::focus);
    c.onTitleChange = [self](const QString &title) {
        if (self)
            self->applyTitle(title);
    };
    c.onWorkingDirectoryChange = [self](const QString &directory) {
        if (self)
            self->applyWorkingDirectory(directory);
    };
    c.onNotification = [self](const QString &title, const QString &body) {
        if (self)
            self->postNotification(title, body);
    };
    c.onBell = call(&WorkspaceSurfaceController::bell);
    c.onSplitRight = call(&WorkspaceSurfaceController::splitRight);
    c.onSplitDown = call(&WorkspaceSurfaceController::splitDown);
    c.onOpenBrowser = call(&WorkspaceSurfaceController::openBrowser);
    c.onJumpToUnread = call(&WorkspaceSurfaceController::jumpToUnread);
    // Offered in the terminal's menu everywhere; it restarts only where the tab can.
    c.onRestart = [self] {
        if (self && self->m_restartAvailable)
            self->requestRestart();
    };
    c.onAppShortcutCommand = [self](const KeyboardShortcutCommand &command) {
        if (self)
            self->performShortcutCommand(command);
    };
    return c;
}

// An empty id means no surface is chosen, so the lookups in refresh() are skipped.
std::optional<SurfaceID> WorkspaceSurfaceController::id() const {
    if (m_surfaceId.isEmpty())
        return std::nullopt;
    return SurfaceID::fromString(m_surfaceId);
}

void WorkspaceSurfaceController::refresh() {
    std::optional<WorkspaceSurface> surface;
    std::optional<NativeTerminalAttachmentState> state;
    if (m_workspace)
        if (const auto surfaceId = id()) {
            auto it = m_workspace->surfaces().constFind(*surfaceId);
            if (it != m_workspace->surfaces().constEnd())
                surface = *it;
            auto stateIt = m_workspace->nativeTerminalStates().constFind(*surfaceId);
            if (stateIt != m_workspace->nativeTerminalStates().constEnd())
                state = *stateIt;
        }
    // Asked of the workspace and not read from the record, so it is compared on its own below: it
    // can change while the surface stays equal.
    const bool interrupted = m_workspace && surface && m_workspace->isStartInterrupted(surface->id);
    // With nothing changed there is no signal, so a surfacesChanged that concerned other surfaces
    // does not disturb this view.
    if (surface == m_surface && state == m_nativeState && interrupted == m_interrupted)
        return;
    m_interrupted = interrupted;
    // The command only changes with what it is built from.
    const bool commandInputsChanged =
        !surface || !m_surface || surface->terminalBackend != m_surface->terminalBackend ||
        surface->terminalCommand != m_surface->terminalCommand || surface->sessionId != m_surface->sessionId ||
        surface->tmuxSocketName != m_surface->tmuxSocketName || surface->tmuxSessionName != m_surface->tmuxSessionName;
    m_surface = surface;
    m_nativeState = state;
    // Gaining or losing the surface counts as a change, so a surface that is gone leaves an empty
    // command. A new title alone leaves the command as it was.
    if (commandInputsChanged) {
        m_command.clear();
        if (m_surface && m_surface->kind == WorkspaceSurfaceKind::terminal) {
            switch (m_surface->terminalBackend) {
            case TerminalBackend::ghostty: m_command = m_surface->terminalCommand.value_or(QString()); break;
            case TerminalBackend::tmux: {
                std::optional<std::string> socket, session;
                if (m_surface->tmuxSocketName)
                    socket = m_surface->tmuxSocketName->toStdString();
                if (m_surface->tmuxSessionName)
                    session = m_surface->tmuxSessionName->toStdString();
                // When no attach command can be made from the socket and session names, the
                // surface's own command is used, or an empty one if it has none.
                if (auto attach = tmuxAttachCommand(socket, session))
                    m_command = QString::fromStdString(*attach);
                else
                    m_command = m_surface->terminalCommand.value_or(QString());
                break;
            }
            case TerminalBackend::native:
                // Built from the session id alone; when that yields no command, the text stays
                // empty.
                m_command = nativeTerminalCommand(m_surface->sessionId).value_or(QString());
                break;
            }
        }
    }
    // The mark comes back through this refresh, which tells the view.
    if (markStartIfNeeded())
        return;
    emit changed();
}

// An interrupted start, a status page and a missing surface build nothing that has to start, so
// they need no mark.
bool WorkspaceSurfaceController::buildsContent() const {
    const QString shown = content();
    return shown == u"terminal" || shown == u"browser" || shown == u"markdown";
}

// Asks the workspace to mark the surface as starting, once there is a view to show it and content
// to build. Called from refresh() and setView(), because the surface and the view can arrive in
// either order.
bool WorkspaceSurfaceController::markStartIfNeeded() {
    if (m_marking || !m_view || !m_workspace || !m_surface || !buildsContent() ||
        !m_workspace->needsStartMark(m_surface->id))
        return false;
    // The mark changes the surface, which leads back into refresh() and from there to here. The
    // flag ends that inner call at once, so the mark is asked for once.
    m_marking = true;
    m_workspace->beginSurfaceStart(m_surface->id);
    m_marking = false;
    // True once the cached copy shows the mark, which means the inner refresh() has run and sent
    // changed(); the outer one then does not send it again.
    return m_surface && m_surface->isStarting;
}

// Begins to watch newly built content until it is up. Content with a "started" property reports
// for itself, other content counts as up after a drawn frame, and in both cases the deadline ends
// the wait.
void WorkspaceSurfaceController::contentLoaded(QQuickItem *item) {
    // One content is watched at a time. A null item therefore just ends the watch before it.
    stopWatchingStart();
    // A surface without the mark has nothing to clear, so it is not watched.
    if (!item || !m_workspace || !m_surface || !m_surface->isStarting || !buildsContent())
        return;
    m_startingContent = item;
    m_startDeadline = new QTimer(this);
    m_startDeadline->setSingleShot(true);
    connect(m_startDeadline, &QTimer::timeout, this, &WorkspaceSurfaceController::contentStarted);
    // Runs even if no frame is drawn or "started" never turns true: after 10000 ms the start
    // counts as finished all the same.
    m_startDeadline->start(startDeadlineMs);
    const QMetaObject *meta = item->metaObject();
    if (const int index = meta->indexOfProperty("started"); index >= 0) {
        // The content says when it is up.
        const QMetaProperty started = meta->property(index);
        // The signal is known only at run time, so the slot is looked up by name as well. Renaming
        // checkContentStarted, or making it something other than a slot, would break this
        // connection without a compile error.
        if (started.hasNotifySignal())
            m_startConnections.push_back(
                connect(item, started.notifySignal(), this,
                        metaObject()->method(metaObject()->indexOfSlot("checkContentStarted()"))));
        // The property may already be true, and then no change signal would follow.
        checkContentStarted();
        // Content that reports for itself must not be taken as up on its first frame.
        return;
    }
    // Up once a frame with it was drawn.
    const auto watchFrames = [this](QQuickWindow *window) {
        // The item may not be in a window yet; windowChanged calls this again when it is.
        if (!window)
            return;
        // With a threaded render loop frameSwapped comes from the render thread. The queued
        // connection brings the call back to this object's thread, where the workspace can be
        // changed.
        m_startConnections.push_back(connect(window, &QQuickWindow::frameSwapped, this,
                                             &WorkspaceSurfaceController::contentStarted, Qt::QueuedConnection));
        // Asks for a frame, since a window with nothing to redraw might not swap one.
        window->update();
    };
    m_startConnections.push_back(connect(item, &QQuickItem::windowChanged, this, watchFrames));
    watchFrames(item->window());
}

void WorkspaceSurfaceController::checkContentStarted() {
    if (m_startingContent && m_startingContent->property("started").toBool())
        contentStarted();
}

// Reached from the deadline, a drawn frame or the content's own report, whichever comes first.
void WorkspaceSurfaceController::contentStarted() {
    if (!m_startingContent)
        return;
    // Ending the watch clears m_startingContent, so a second report that is already queued stops
    // at the check above. It comes before the call to the workspace, whose change can lead back
    // into refresh().
    stopWatchingStart();
    if (m_workspace && m_surface)
        m_workspace->finishSurfaceStart(m_surface->id);
}

// Harmless when nothing is watched. It leaves the workspace's mark alone: content dropped before
// it was up stays marked as starting.
void WorkspaceSurfaceController::stopWatchingStart() {
    for (const auto &connection : m_startConnections)
        disconnect(connection);
    m_startConnections.clear();
    delete m_startDeadline;
    m_startDeadline = nullptr;
    m_startingContent = nullptr;
}

void WorkspaceSurfaceController::reopen() {
    if (m_workspace && m_surface)
        m_workspace->reopenSurface(m_surface->id);
}

// Brings the registration in line with what is wanted now. It compares with m_registered first, so
// it can be called after any change and as often as needed.
void WorkspaceSurfaceController::updateTracking() {
    // A controller without a view may track, but one whose view is outside a window may not.
    const bool want = m_tracking && m_workspace && m_surface && m_surface->kind == WorkspaceSurfaceKind::terminal &&
                      (!m_view || m_view->window());
    if (want == m_registered)
        return;
    if (!want) {
        if (m_tracker)
            m_tracker->unregisterSurface(m_surfaceId);
        m_registered = false;
        return;
    }
    // Kept in a member so that the later unregister goes to the tracker that was registered with,
    // even after the workspace has changed.
    m_tracker = m_workspace->services().terminal.processes;
    // m_registered stays false here, so the next call tries again.
    if (!m_tracker)
        return;
    TerminalProcessTracker &tracker = *m_tracker;
    // The tracker keeps the callback, so it holds the workspace weakly and a name that arrives
    // after the workspace is gone is dropped.
    QPointer<TerminalWorkspace> workspace = m_workspace;
    tracker.registerTerminal(m_surfaceId, m_workspace->id().text(), m_surfaceId,
                             [workspace](const QString &surfaceId, const std::optional<QString> &name) {
                                 if (workspace)
                                     workspace->updateRunningProcessName(SurfaceID::fromString(surfaceId), name);
                             });
    m_registered = true;
}

bool WorkspaceSurfaceController::startInterrupted() const {
    return m_workspace && m_surface && m_workspace->isStartInterrupted(m_surface->id);
}

// Names what the view has to show; empty means there is no surface.
QString WorkspaceSurfaceController::content() const {
    if (!m_surface)
        return {};
    // Comes before the kind, so a surface whose start was interrupted is not built again by
    // itself.
    if (startInterrupted())
        return QStringLiteral("interrupted");
    switch (m_surface->kind) {
    case WorkspaceSurfaceKind::browser: return QStringLiteral("browser");
    case WorkspaceSurfaceKind::markdown: return QStringLiteral("markdown");
    case WorkspaceSurfaceKind::terminal: break;
    }
    // Only a native terminal with a known state that is not ready shows the status page. A native
    // one without a state, or a ghostty or tmux one, goes straight to the terminal.
    if (m_surface->terminalBackend != TerminalBackend::native || !m_nativeState || m_nativeState->isReady())
        return QStringLiteral("terminal");
    return QStringLiteral("status");
}

QString WorkspaceSurfaceController::kind() const {
    return m_surface ? workspaceSurfaceKindText(m_surface->kind) : QString();
}

QString WorkspaceSurfaceController::title() const { return m_surface ? m_surface->title : QString(); }

QString WorkspaceSurfaceController::statusTitle() const {
    // True only with a surface, so the kind can be read without another check.
    if (startInterrupted()) {
        switch (m_surface->kind) {
        case WorkspaceSurfaceKind::browser: return QStringLiteral("This browser did not finish opening");
        case WorkspaceSurfaceKind::markdown: return QStringLiteral("This markdown view did not finish opening");
        case WorkspaceSurfaceKind::terminal: return QStringLiteral("This terminal did not finish opening");
        }
    }
    if (!m_surface || !m_nativeState || m_nativeState->isReady())
        return {};
    // A session id means there is an earlier session to return to; without one the session is new.
    if (m_nativeState->isPending())
        return m_surface->sessionId ? QStringLiteral("Reattaching terminal session...")
                                    : QStringLiteral("Starting terminal session...");
    return QStringLiteral("Terminal session unavailable");
}

QString WorkspaceSurfaceController::statusMessage() const {
    if (startInterrupted())
        return QStringLiteral("Quenlark ended while it was starting last time, so it was not opened again "
                              "automatically.");
    if (!m_surface || !m_nativeState || m_nativeState->isReady())
        return {};
    if (m_nativeState->isPending())
        return QStringLiteral("Waiting for the daemon-backed terminal to become available.");
    // The state's own message comes first; the fixed text stands in when it has none.
    return m_nativeState->message().value_or(QStringLiteral(
        "The saved terminal session no longer exists. Quenlark will not start a fresh shell automatically."));
}

QString WorkspaceSurfaceController::terminalCommand() const { return m_command; }

QString WorkspaceSurfaceController::workingDirectory() const {
    return m_surface ? m_surface->terminalWorkingDirectory.value_or(QString()) : QString();
}

QString WorkspaceSurfaceController::browserAddress() const {
    return m_surface ? m_surface->browserURLString.value_or(QString()) : QString();
}

QString WorkspaceSurfaceController::markdownFilePath() const {
    return m_surface ? m_surface->markdownFilePath.value_or(QString()) : QString();
}

bool WorkspaceSurfaceController::focused() const {
    return m_workspace && m_surface && m_workspace->focusedSurfaceId() == m_surface->id;
}

bool WorkspaceSurfaceController::canJumpToUnread() const {
    return m_workspace && notifications() && notifications()->latestUnreadSurfaceId(m_workspace->id().text());
}

void WorkspaceSurfaceController::focus() {
    if (m_workspace && m_surface)
        m_workspace->focusSurface(m_surface->id);
}

// Returns true when the surface was not closed because it is the last one, and the caller must
// turn to the tab. With two surfaces this one is closed and the result is false; with one, nothing
// is closed and the result is true.
bool WorkspaceSurfaceController::close() {
    if (!m_workspace || !m_surface)
        return false;
    if (m_workspace->orderedSurfaces().size() <= 1)
        return true;
    // May end this controller, so no member is used after it.
    m_workspace->closeSurface(m_surface->id);
    return false;
}

bool WorkspaceSurfaceController::processExited() { return close(); }

void WorkspaceSurfaceController::requestClose() {
    // True implies a workspace, so tabId() needs no further check.
    if (close())
        if (TerminalTabSink *sink = tabSink())
            sink->terminalTabCloseRequested(m_workspace->tabId());
}

void WorkspaceSurfaceController::requestRestart() {
    focus();
    if (TerminalTabSink *sink = m_workspace ? tabSink() : nullptr)
        sink->terminalTabRestartRequested(m_workspace->tabId());
}

void WorkspaceSurfaceController::setView(QQuickItem *view) {
    if (m_view == view)
        return;
    disconnect(m_viewWindowConnection);
    m_view = view;
    // A view taken out of its window (a loader letting it go) is deleted
    // only later, after the surface's next view took the tracking over.
    if (view)
        m_viewWindowConnection =
            connect(view, &QQuickItem::windowChanged, this, &WorkspaceSurfaceController::updateTracking);
    // windowChanged reports later changes only, so the window the view has now is taken into
    // account here.
    updateTracking();
    // Shown now: its content may be built from here on.
    markStartIfNeeded();
    // Sent after the mark, so content built in answer to it is built with the mark already asked
    // for.
    emit viewChanged();
}

// The view's window is preferred, and the terminal's is used when no view is set. The result can
// be null, which callers check.
TerminalTabSink *WorkspaceSurfaceController::tabSink() const {
    const QQuickItem *item = m_view ? m_view.data() : static_cast<QQuickItem *>(m_terminal.data());
    return TerminalTabSink::tabSinkOf(item ? item->window() : nullptr);
}

// False when the terminal is in no window with a sink, or when the sink did not perform the
// command.
bool WorkspaceSurfaceController::performShortcutCommand(const KeyboardShortcutCommand &command) {
    ShortcutCommandSink *sink = ShortcutCommandSink::of(m_terminal ? m_terminal->window() : nullptr);
    return sink && sink->performShortcutCommand(command);
}

void WorkspaceSurfaceController::jumpToUnread() {
    if (!m_workspace || !notifications())
        return;
    // Looks through the whole workspace, so the focus may move to a surface other than this one.
    if (auto unread = notifications()->latestUnreadSurfaceId(m_workspace->id().text()))
        m_workspace->focusSurface(SurfaceID::fromString(*unread));
}

// The axis is the direction in which the panes follow each other: horizontal puts them side by
// side, vertical one below the other.
void WorkspaceSurfaceController::splitRight() {
    if (m_workspace)
        m_workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
}

void WorkspaceSurfaceController::splitDown() {
    if (m_workspace)
        m_workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
}

void WorkspaceSurfaceController::openBrowser() {
    if (m_workspace)
        m_workspace->addSurface(WorkspaceSurfaceKind::browser, WorkspaceSplitAxis::horizontal);
}

// The cached surface is not touched here; a new title comes back through refresh() once the
// workspace has taken it.
void WorkspaceSurfaceController::applyTitle(const QString &title) {
    if (m_workspace && m_surface)
        m_workspace->applyTerminalTitle(m_surface->id, title);
}

void WorkspaceSurfaceController::applyWorkingDirectory(const QString &directory) {
    if (m_workspace && m_surface)
        m_workspace->applyTerminalWorkingDirectory(m_surface->id, directory);
}

// Posted under the id that was set, so it does not depend on the cached surface, but it does need
// a workspace for the store.
void WorkspaceSurfaceController::postNotification(const QString &title, const QString &body) {
    if (!m_surfaceId.isEmpty() && notifications())
        notifications()->post(m_surfaceId, title, body);
}

void WorkspaceSurfaceController::bell() { postNotification(title(), QStringLiteral("Terminal bell")); }

// The keys to show beside a menu entry. An unknown action, or no shortcut settings, gives an empty
// text.
QString WorkspaceSurfaceController::shortcutText(const QString &action) const {
    std::optional<ShortcutAction> which;
    if (action == u"splitRight")
        which = ShortcutAction::splitRight;
    else if (action == u"splitDown")
        which = ShortcutAction::splitDown;
    else if (action == u"jumpToUnread")
        which = ShortcutAction::jumpToUnread;
    const KeyboardShortcutSettings *shortcuts = m_workspace ? m_workspace->services().terminal.shortcuts : nullptr;
    if (!which || !shortcuts)
        return {};
    // A terminal pane's menu names the keys that work in the terminal.
    const ShortcutFocus focus = m_surface && m_surface->kind == WorkspaceSurfaceKind::terminal
                                    ? ShortcutFocus::terminal
                                    : ShortcutFocus::elsewhere;
    const ShortcutKeyMap keys = shortcuts->keyMap();
    // A binding that is a chord is shown as no text at all. Otherwise the text depends on the
    // focus chosen above, so one action can show different keys in a terminal and in a browser
    // pane.
    return keys.binding(*which, focus).isChord() ? QString() : QString::fromStdString(keys.text(*which, focus));
}

} // namespace Quenlark
