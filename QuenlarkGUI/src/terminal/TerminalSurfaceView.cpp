/*
 * Runs one library surface inside a Qt Quick item: a child item draws it, key, mouse, wheel and
 * focus events become library calls, and the library's clipboard and close requests are served
 * here. The constructor learns the shell and environment on a pool thread, then createSurface runs
 * on the main thread; before that and after cleanup m_surface is null, so input handlers test it.
 * An input call may close the surface before it returns, hence the repeated tests, and
 * m_inputDepth counts the input calls in progress.
 */
#include "terminal/TerminalSurfaceView.h"

#include "terminal/TerminalCallbackCoordinator.h"
#include "terminal/TerminalCommandLine.h"
#include "terminal/TerminalHost.h"
#include "terminal/TerminalInput.h"
#include "terminal/TerminalSurfaceRegistry.h"

#include "commands/KeyboardShortcutDispatcher.h"
#include "commands/KeyboardShortcutSettings.h"
#include "commands/PlatformKeyMap.h"
#include "commands/ShortcutAction.h"
#include "foundation/CategoryLogger.h"
#include "process/ProcessThreadPool.h"
#include "termlib/TerminalRenderItem.h"

#include <QFuture>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace Quenlark {

namespace {

// What a new surface needs that takes a login shell to learn.
struct ChildSetup {
    Environment environment;
    std::optional<std::string> shell;
};

// Press, release and shortcut override must agree on this set, or the release of a key would take
// another path than its press.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// Counts the view as inside an input call while alive.
class InputScope {
public:
    // The view has to outlive the scope, since the destructor writes to the view's counter on
    // every way out, early returns included.
    explicit InputScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~InputScope() { --m_depth; }

private:
    int &m_depth;
};

} // namespace

TerminalSurfaceView::TerminalSurfaceView(const TerminalServices &services, std::optional<QString> sessionId,
                                         std::optional<QString> command, std::optional<QString> workingDirectory,
                                         QQuickItem *parent)
    : QQuickItem(parent), m_services(services), m_sessionId(std::move(sessionId)), m_command(std::move(command)),
      m_workingDirectory(std::move(workingDirectory)), m_callbacks(TerminalCallbackCoordinator::create()) {
    setObjectName(QStringLiteral("terminal.surface"));
    setFlag(ItemAcceptsInputMethod, false);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
    m_renderItem = new TerminalRenderItem(this);
    // The render item covers the view and gets wheel events first; the filter passes them to
    // handleWheel.
    m_renderItem->installEventFilter(this);
    m_callbacks->surfaceView = this;
    // A second reference to the coordinator, dropped in cleanup after the surface is freed,
    // because the library holds its bare address as userdata.
    m_retainedCallbacks = m_callbacks;
    // The library frees every surface with its app: let go first.
    connect(m_services.host, &TerminalHost::aboutToShutDown, this, &TerminalSurfaceView::cleanup);
    // Only a handle for later: the app may shut down while the pool works, so createSurface asks
    // hasApp again before it uses it.
    qlt_app_t app = m_services.host->app();

    // Learned anew for every terminal (a changed shell or environment reaches
    // the next one), on the local pool so that engine calls never hold it up.
    QPointer self(this);
    // The continuation has the view as its context and so runs on the view's thread; a view
    // destroyed or cleaned up in the meantime gets no surface.
    QtConcurrent::run(localWorkThreadPool(), [] {
        return ChildSetup{terminalChildEnvironment(), terminalDefaultShell()};
    }).then(this, [self, app](ChildSetup setup) {
        if (self && !self->m_cleanedUp)
            self->createSurface(app, setup.environment, setup.shell);
    });
}

// A view released by the registry is already clean and this returns at once; for others the
// surface is freed here, while the render item child still exists.
TerminalSurfaceView::~TerminalSurfaceView() { cleanup(); }

void TerminalSurfaceView::createSurface(qlt_app_t app, const Environment &environment,
                                        const std::optional<std::string> &shell) {
    // The pool's answer can come late: after a cleanup or the end of the app there is nothing left
    // to create.
    if (m_surface || m_cleanedUp || !app || !m_services.host->hasApp())
        return;
    qlt_surface_config_s config = qlt_surface_config_new();
    config.platform_tag = QLT_PLATFORM_QT_QUICK;
    config.platform_view = m_renderItem;
    config.userdata = m_callbacks.get();
    // A view not yet in a window borrows the scale of the primary screen, and 2.0 when there is no
    // screen either.
    config.scale_factor = window()                           ? window()->effectiveDevicePixelRatio()
                          : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio()
                                                             : 2.0;
    // The config takes bare pointers into the command, the directory and the environment, so these
    // locals have to live until qlt_surface_new returns. An absent command or directory is passed
    // as null, not as an empty string.
    const std::optional<std::string> command = terminalCommandLine(m_command, shell);
    config.command = command ? command->c_str() : nullptr;
    const std::string workingDirectory = m_workingDirectory ? m_workingDirectory->toStdString() : std::string();
    config.working_directory = m_workingDirectory ? workingDirectory.c_str() : nullptr;
    std::vector<qlt_env_var_s> variables;
    variables.reserve(environment.size());
    for (const auto &[key, value] : environment)
        variables.push_back({key.c_str(), value.c_str()});
    config.env_vars = variables.data();
    config.env_var_count = variables.size();
    // A terminal that floods parses on its own thread: the window and the other terminals stay quick.
    config.parse_on_thread = true;

    m_surface = qlt_surface_new(app, &config);
    if (!m_surface) {
        m_surfaceFailed = true;
        CategoryLogger::terminal().log(LogLevel::error, "qlt_surface_new failed");
    } else {
        m_renderItem->setSize(size());
        m_renderItem->setSurface(m_surface);
        // The focus may have arrived before the surface did, when focusInEvent had nothing to tell
        // it to.
        qlt_surface_set_focus(m_surface, hasActiveFocus());
    }
    // Emitted on failure too, so that listeners learn that the wait is over.
    emit surfaceChanged();
}

void TerminalSurfaceView::cleanup() {
    if (m_cleanedUp)
        return;
    // Set before the other steps, so that a call that comes back in from one of them returns at
    // once.
    m_cleanedUp = true;
    m_callbacks->invalidate();
    m_consents.clear(); // their requests die with the surface
    if (m_surface) {
        // The render item lets go first; otherwise it would hold a pointer to a freed surface.
        m_renderItem->setSurface(nullptr);
        qlt_surface_free(m_surface);
        m_surface = nullptr;
    }
    m_retainedCallbacks.reset();
    emit surfaceChanged();
}

qlt_surface_process_s TerminalSurfaceView::process() const { return qlt_surface_process(m_surface); }

QString TerminalSurfaceView::screenText() const {
    qlt_text_s text{};
    // The buffer belongs to the library: it is copied into the string by its length and then
    // handed back.
    if (!qlt_surface_read_screen(m_surface, &text))
        return {};
    QString rows = QString::fromUtf8(text.text, qsizetype(text.text_len));
    qlt_surface_free_text(m_surface, &text);
    return rows;
}

// ------------------------------------------------------------ edit commands

bool TerminalSurfaceView::performBindingAction(std::string_view action) {
    // False means no surface or an action the library declined; copy and the two pastes take
    // either as the cue to use Qt's clipboard themselves.
    if (!m_surface)
        return false;
    InputScope scope(m_inputDepth);
    // The length goes along because a string_view need not end in a zero.
    return qlt_surface_binding_action(m_surface, action.data(), action.size());
}

void TerminalSurfaceView::sendText(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    // The size counts UTF-8 bytes, not characters: a single "é" is sent as 2.
    if (m_surface && !bytes.isEmpty())
        qlt_surface_text(m_surface, bytes.constData(), uintptr_t(bytes.size()));
}

void TerminalSurfaceView::copy() {
    if (!performBindingAction("copy_to_clipboard"))
        copySelection(QClipboard::Clipboard);
}

void TerminalSurfaceView::pasteFromClipboard() {
    if (performBindingAction("paste_from_clipboard"))
        return;
    if (const auto text = TerminalClipboard::readText(QClipboard::Clipboard))
        sendText(*text);
}

void TerminalSurfaceView::pasteFromSelection() {
    if (performBindingAction("paste_from_selection"))
        return;
    if (const auto text = TerminalClipboard::readText(QClipboard::Selection))
        sendText(*text);
}

bool TerminalSurfaceView::copySelection(QClipboard::Mode mode) {
    if (!m_surface)
        return false;
    qlt_text_s text{};
    if (!qlt_surface_read_selection(m_surface, &text))
        return false;
    // A successful read may still hold no text. The buffer is freed in both cases, and the result
    // tells whether anything was copied.
    const bool hasText = text.text != nullptr;
    if (hasText)
        TerminalClipboard::write({{QStringLiteral("text/plain;charset=utf-8"), QString::fromUtf8(text.text)}}, mode);
    qlt_surface_free_text(m_surface, &text);
    return hasText;
}

// -------------------------------------------------------------------- keys

bool TerminalSurfaceView::handleAppShortcut(const QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress)
        return false;
    // Built at the first press; it reads the bindings in force at each press, and later changes
    // log their own conflicts.
    if (!m_shortcutDispatcher) {
        KeyboardShortcutSettings *settings = m_services.shortcuts;
        m_shortcutDispatcher = std::make_unique<KeyboardShortcutDispatcher>(
            [settings](ShortcutAction action) { return settings->shortcut(action); });
        settings->logConflicts();
    }
    const auto command = m_shortcutDispatcher->matchCommand(PlatformKeyMap::record(event), ShortcutFocus::terminal);
    if (!command)
        return false;
    // The pane's own splits and browser go to its workspace; the rest to the window.
    if (command->kind == KeyboardShortcutCommand::Kind::shortcut) {
        // Points at the callback member rather than copying it: null means the action is not the
        // pane's, while a pointer to an empty callback means it is the pane's but has no handler.
        const std::function<void()> *closure = nullptr;
        switch (command->action) {
        case ShortcutAction::splitDown: closure = &callbacks.onSplitDown; break;
        case ShortcutAction::splitRight: closure = &callbacks.onSplitRight; break;
        case ShortcutAction::openBrowser: closure = &callbacks.onOpenBrowser; break;
        case ShortcutAction::jumpToUnread: closure = &callbacks.onJumpToUnread; break;
        default: break;
        }
        // Taken even when the pane has no handler for it.
        if (closure) {
            if (*closure)
                (*closure)();
            return true;
        }
    }
    // Without a handler the shortcut is not taken, and handleKeyPress goes on to offer the key to
    // the terminal.
    if (!callbacks.onAppShortcutCommand)
        return false;
    callbacks.onAppShortcutCommand(*command);
    return true;
}

bool TerminalSurfaceView::handleKeyPress(const QKeyEvent &event) {
    if (!m_surface)
        return false;
    InputScope scope(m_inputDepth);
    // The order decides who gets a key: editing shortcuts, the application's bindings, bare
    // modifiers, scrollback paging, then the program. Copy and paste count as taken even when
    // there was nothing to copy or paste, so the key does not reach the program.
    switch (TerminalInput::editShortcut(event.key(), event.modifiers())) {
    case TerminalInput::EditShortcut::copy: copy(); return true;
    case TerminalInput::EditShortcut::paste: pasteFromClipboard(); return true;
    case TerminalInput::EditShortcut::none: break;
    }
    if (handleAppShortcut(event))
        return true;
    if (isModifierKey(event.key()))
        return handleModifierKey(event, true);
    // Shift+PageUp and the like page the scrollback; where there is none
    // (a full-screen program) the key goes to the program.
    if (const auto action = TerminalInput::scrollbackAction(event.key(), event.modifiers());
        !action.empty() && qlt_surface_binding_action(m_surface, action.data(), action.size()))
        return true;
    // A named local, so that the text lives until the library call whatever the record keeps of
    // it.
    const std::string text = TerminalInput::keyText(event.key(), event.modifiers(), event.text());
    const qlt_input_key_s key =
        TerminalInput::keyRecord(event.key(), event.modifiers(), true, event.isAutoRepeat(), text);
    if (!qlt_surface_key(m_surface, key))
        return false;
    // keyReleaseEvent sends a release only for keys noted here, which are those whose press the
    // library took.
    if (m_surface) // a key may end the child and close the surface
        m_forwardedKeys.insert(event.key());
    return true;
}

bool TerminalSurfaceView::event(QEvent *event) {
    // Keys the terminal takes win over the window's QML shortcuts (Ctrl+[ is
    // ESC here); the application's own bindings decide before this.
    if (event->type() == QEvent::ShortcutOverride && m_surface) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press. Combinations with
        // Meta and bare modifiers are left to the window's shortcuts.
        if (!(key->modifiers() & Qt::MetaModifier) && !isModifierKey(key->key())) {
            event->accept();
            return true;
        }
    }
    return QQuickItem::event(event);
}

void TerminalSurfaceView::keyPressEvent(QKeyEvent *event) {
    // An ignored key travels on to the parent item, so whatever the terminal declines can still be
    // handled there.
    if (handleKeyPress(*event))
        event->accept();
    else
        event->ignore();
}

bool TerminalSurfaceView::handleModifierKey(const QKeyEvent &event, bool press) {
    const auto key = TerminalInput::modifierKey(event.key(), event.nativeVirtualKey());
    // The release path comes here without a test of its own, so the surface is tested again. A key
    // that has no modifier mapping is declined.
    if (!m_surface || !key)
        return false;
    return qlt_surface_key(m_surface, TerminalInput::modifierKeyRecord(*key, event.modifiers(), press));
}

void TerminalSurfaceView::keyReleaseEvent(QKeyEvent *event) {
    if (isModifierKey(event->key())) {
        InputScope scope(m_inputDepth);
        return handleModifierKey(*event, false) ? event->accept() : event->ignore();
    }
    // If a press of C was taken as copy, it was not noted, and its release is ignored here instead
    // of reaching the program alone. Erasing the note also means that one press allows one
    // release.
    if (!m_surface || !m_forwardedKeys.erase(event->key()))
        return event->ignore();
    const qlt_input_key_s key = TerminalInput::keyRecord(event->key(), event->modifiers(), false, false, {});
    if (qlt_surface_key(m_surface, key))
        event->accept();
    else
        event->ignore();
}

// ------------------------------------------------------------------- mouse

void TerminalSurfaceView::sendMousePosition(QPointF position, Qt::KeyboardModifiers modifiers) {
    if (m_surface)
        qlt_surface_mouse_pos(m_surface, position.x(), position.y(), TerminalInput::mods(modifiers));
}

void TerminalSurfaceView::mousePressEvent(QMouseEvent *event) {
    event->accept(); // moves and the release come here too
    if (!m_surface)
        return;
    // When this moves the focus here, focusInEvent runs inside the call, so the library knows of
    // the focus before it sees the button.
    forceActiveFocus(Qt::MouseFocusReason);
    InputScope scope(m_inputDepth);
    // The button call carries no coordinates, so the position has to be sent first.
    sendMousePosition(event->position(), event->modifiers());
    const bool consumed =
        qlt_surface_mouse_button(m_surface, QLT_MOUSE_PRESS, TerminalInput::mouseButton(event->button()),
                                 TerminalInput::mods(event->modifiers()));
    // The menu is for right clicks the library did not use. onFocus is called here because a click
    // on a terminal that already has the focus brings no focusInEvent.
    if (!consumed && event->button() == Qt::RightButton) {
        if (callbacks.onFocus)
            callbacks.onFocus();
        const QStringList items = contextMenuItems();
        if (!items.isEmpty())
            emit contextMenuRequested(event->position(), items);
    }
}

void TerminalSurfaceView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (!m_surface)
        return;
    InputScope scope(m_inputDepth);
    sendMousePosition(event->position(), event->modifiers());
    // Tested again, as the position call above may have closed the surface.
    if (m_surface)
        qlt_surface_mouse_button(m_surface, QLT_MOUSE_RELEASE, TerminalInput::mouseButton(event->button()),
                                 TerminalInput::mods(event->modifiers()));
}

void TerminalSurfaceView::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    InputScope scope(m_inputDepth);
    sendMousePosition(event->position(), event->modifiers());
}

bool TerminalSurfaceView::eventFilter(QObject *watched, QEvent *event) {
    // Returning true ends the event here, so the render item does not handle the wheel as well.
    if (watched == m_renderItem && event->type() == QEvent::Wheel) {
        handleWheel(*static_cast<QWheelEvent *>(event));
        return true;
    }
    return QQuickItem::eventFilter(watched, event);
}

// The platform's own scrolling is never used: every wheel event goes to the library.
void TerminalSurfaceView::handleWheel(QWheelEvent &event) {
    event.accept();
    if (!m_surface) {
        CategoryLogger::terminal().log(LogLevel::debug, "scrollWheel: no surface; dropping event");
        return;
    }
    InputScope scope(m_inputDepth);
    // The event was caught on the render item, so its position is mapped into this view's
    // coordinates.
    sendMousePosition(m_renderItem->mapToItem(this, event.position()), event.modifiers());
    const TerminalInput::WheelInput input =
        TerminalInput::wheelInput(event.pixelDelta(), event.angleDelta(), event.phase());
    CategoryLogger::terminal().log(LogLevel::debug, TerminalInput::wheelLogLine(input, event.phase()));
    if (m_surface)
        qlt_surface_mouse_scroll(m_surface, input.dx, input.dy, input.mods);
}

void TerminalSurfaceView::hoverMoveEvent(QHoverEvent *event) {
    sendMousePosition(event->position(), event->modifiers());
}

void TerminalSurfaceView::hoverLeaveEvent(QHoverEvent *event) {
    // A position outside the item tells the library that the pointer has left. It is held back
    // while a button is down, so a drag across the edge is not cut off.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        sendMousePosition(QPointF(-1, -1), event->modifiers());
}

QStringList TerminalSurfaceView::contextMenuItems() const {
    QStringList items;
    if (callbacks.onSplitRight)
        items << QStringLiteral("Split Right");
    if (callbacks.onSplitDown)
        items << QStringLiteral("Split Down");
    if (callbacks.onClose) {
        // The separator appears only below a split entry: right split, restart and close give
        // "Split Right", "-", "Restart", "Close", while close alone gives just "Close". Restart is
        // offered only together with Close.
        if (!items.isEmpty())
            items << QStringLiteral("-");
        if (callbacks.onRestart)
            items << QStringLiteral("Restart");
        items << QStringLiteral("Close");
    }
    return items;
}

void TerminalSurfaceView::triggerContextMenuItem(const QString &item) {
    // The labels identify the entries, so they must match those of contextMenuItems exactly. The
    // separator or an unknown label gives null and does nothing.
    const std::function<void()> *closure = item == u"Split Right"  ? &callbacks.onSplitRight
                                           : item == u"Split Down" ? &callbacks.onSplitDown
                                           : item == u"Restart"    ? &callbacks.onRestart
                                           : item == u"Close"      ? &callbacks.onClose
                                                                   : nullptr;
    // The callback may have been cleared while the menu was open.
    if (closure && *closure)
        (*closure)();
}

// ------------------------------------------------------------------- focus

void TerminalSurfaceView::focusInEvent(QFocusEvent *event) {
    QQuickItem::focusInEvent(event);
    if (m_surface) {
        qlt_surface_set_focus(m_surface, true);
        m_renderItem->update();
    }
    // A terminal without a session id stores an empty value here, so the id of the one focused
    // before does not linger.
    m_services.registry->setFocusedSessionId(m_sessionId);
    if (callbacks.onFocus)
        callbacks.onFocus();
}

void TerminalSurfaceView::focusOutEvent(QFocusEvent *event) {
    QQuickItem::focusOutEvent(event);
    if (m_surface) {
        // The registry's focused id is left alone, as it names the terminal that last had the
        // keyboard.
        qlt_surface_set_focus(m_surface, false);
        m_renderItem->update();
    }
}

void TerminalSurfaceView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_renderItem->setSize(newGeometry.size());
}

void TerminalSurfaceView::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // A terminal that is shown takes the keyboard (unless its owner keeps it
    // from it): when it comes into a window, and when its tab comes to the
    // front again (the tabs behind are kept alive, disabled).
    if ((change == ItemSceneChange && value.window) || (change == ItemEnabledHasChanged && value.boolValue))
        takeKeyboardSoon();
}

void TerminalSurfaceView::takeKeyboardSoon() {
    QPointer self(this);
    // Waits for the next turn of the event loop, when the scene change is over. The conditions are
    // tested then, so a terminal hidden again in between does not take the keyboard.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_takesKeyboardWhenShown && self->isShownForInput() && !self->hasActiveFocus())
            self->forceActiveFocus(Qt::OtherFocusReason);
    });
}

// --------------------------------------------------------------- clipboard

bool TerminalSurfaceView::readClipboard(qlt_clipboard_e kind, void *state) {
    if (!m_surface)
        return false;
    const auto mode = TerminalClipboard::modeFor(kind);
    if (!mode)
        return false;
    auto text = TerminalClipboard::readText(*mode);
    // A selection without text falls back to the clipboard; the clipboard does not fall back to
    // the selection.
    if (!text && *mode == QClipboard::Selection)
        text = TerminalClipboard::readText(QClipboard::Clipboard);
    if (!text || !state)
        return false;
    const QByteArray bytes = text->toUtf8();
    // The last argument tells whether the user has allowed the read: false here, where nobody was
    // asked, and the user's answer in answerConsent.
    qlt_surface_complete_clipboard_request(m_surface, bytes.constData(), state, false);
    return true;
}

void TerminalSurfaceView::confirmClipboardRead(const QString &text, void *state, qlt_clipboard_request_e kind) {
    if (!m_surface || !state)
        return;
    // The missing mode marks this as a read, which is how answerConsent tells it from a write. The
    // state is kept until the answer completes the request.
    enqueueConsent({int(kind), text, state, {}, std::nullopt});
}

void TerminalSurfaceView::writeClipboard(const std::vector<TerminalClipboard::Item> &items, qlt_clipboard_e kind,
                                         bool confirm) {
    if (!m_surface)
        return;
    const auto mode = TerminalClipboard::modeFor(kind);
    if (!mode)
        return;
    if (confirm) {
        // A write carries its items and mode but no state, since the library has no request to
        // complete for it.
        enqueueConsent(
            {QLT_CLIPBOARD_REQUEST_OSC_52_WRITE, TerminalClipboard::writePreviewText(items), nullptr, items, mode});
        return;
    }
    TerminalClipboard::write(items, *mode);
    // What goes to the selection goes to the clipboard as well, so it can be pasted either way.
    if (*mode == QClipboard::Selection)
        TerminalClipboard::write(items, QClipboard::Clipboard);
}

void TerminalSurfaceView::enqueueConsent(ConsentRequest request) {
    m_consents.push_back(std::move(request));
    // Only the front request is up for an answer. A second one makes the size 2 and waits silently
    // until answerConsent reaches it.
    if (m_consents.size() == 1)
        emit consentChanged();
}

void TerminalSurfaceView::answerConsent(bool allowed) {
    if (m_consents.empty())
        return;
    // Taken off the queue before it is carried out, so a request that arrives during the calls
    // below lines up behind the unanswered ones.
    const ConsentRequest request = std::move(m_consents.front());
    m_consents.pop_front();
    if (request.mode) {
        if (allowed && m_surface) {
            TerminalClipboard::write(request.items, *request.mode);
            if (*request.mode == QClipboard::Selection)
                TerminalClipboard::write(request.items, QClipboard::Clipboard);
        }
    } else if (m_surface && request.state) {
        // A refused read is completed too, with empty text, so that the library is not left with
        // an open request. A refused write is simply dropped.
        const QByteArray bytes = allowed ? request.text.toUtf8() : QByteArray();
        qlt_surface_complete_clipboard_request(m_surface, bytes.constData(), request.state, allowed);
    }
    // Sent even when the queue is now empty, so that a listener can either show the next request
    // or put its prompt away.
    emit consentChanged();
}

// ------------------------------------------------------------------- close

void TerminalSurfaceView::handleCloseRequest(bool processAlive) {
    CategoryLogger::terminal().log(LogLevel::info, "Terminal surface requested close",
                                   LogMetadata{{"processAlive", processAlive ? "true" : "false"}});
    QPointer self(this);
    const TerminalCallbacks closures = callbacks; // the view may be released below
    // With a session id the registry cleans the view up and releases it, provided it is still the
    // one stored there. A view without an id is not in the registry, so it cleans itself up and
    // leaves the scene.
    if (m_sessionId) {
        m_services.registry->unregisterIfCurrent(*m_sessionId, this);
    } else {
        cleanup();
        setParentItem(nullptr);
    }
    // One callback at most is called. A living process means onClose; an ended one means
    // onProcessExited, or onClose when the owner did not set that. From here on only the copied
    // closures are used, not the view.
    if (processAlive) {
        if (closures.onClose)
            closures.onClose();
    } else if (closures.onProcessExited) {
        closures.onProcessExited();
    } else if (closures.onClose) {
        closures.onClose();
    }
}

} // namespace Quenlark
