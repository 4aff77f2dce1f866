/*
 * Watches key events for the whole application and turns them into window commands. eventFilter
 * decides which event of a key press is dispatched, and handleKeyPress asks for the context, runs
 * the dispatcher and calls the handler. The result of a shortcut override is remembered in
 * m_overridden so that the press that follows is not dispatched a second time.
 */
#include "palette/KeyboardShortcutController.h"

#include "palette/PlatformKeyMap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace Quenlark {

int KeyboardShortcutController::activeShortcutRecorderCount = 0;

KeyboardShortcutController::KeyboardShortcutController(KeyboardShortcutDispatcher dispatcher, QObject *parent)
    : QObject(parent), m_dispatcher(std::move(dispatcher)) {}

KeyboardShortcutController::~KeyboardShortcutController() { uninstall(); }

void KeyboardShortcutController::install(ContextProvider context, CommandHandler handler) {
    // A second install is ignored and keeps the first context and handler; call uninstall before
    // installing others.
    if (m_installed)
        return;
    m_context = std::move(context);
    m_handler = std::move(handler);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_installed = true;
}

void KeyboardShortcutController::uninstall() {
    if (!m_installed)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_installed = false;
}

bool KeyboardShortcutController::isTextInputItem(const QObject *focusItem) {
    if (!focusItem)
        return false;
    // Comparing class names also matches derived types and needs no Qt Quick headers.
    return focusItem->inherits("QQuickTextInput") || focusItem->inherits("QQuickTextEdit");
}

bool KeyboardShortcutController::handleKeyPress(const KeyEventRecord &event) {
    const KeyboardShortcutContext context = m_context ? m_context() : KeyboardShortcutContext{};
    if (context.isCommandPaletteVisible || activeShortcutRecorderCount >= 1)
        return false;
    const auto outcome = m_dispatcher.dispatch(event, context);
    switch (outcome.kind) {
    case KeyboardShortcutDispatchOutcome::Kind::command:
        // A command counts as taken even when no handler is set, so the key is swallowed either
        // way.
        if (m_handler && outcome.command)
            m_handler(*outcome.command);
        return true;
    case KeyboardShortcutDispatchOutcome::Kind::consumed: return true;
    case KeyboardShortcutDispatchOutcome::Kind::ignored: return false;
    }
    return false;
}

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

} // namespace

bool KeyboardShortcutController::eventFilter(QObject *watched, QEvent *event) {
    // Qt offers a key to the focused item as a shortcut override before any
    // shortcut (QML Shortcut included) and before the press itself: the key
    // is dispatched there, so application bindings win over QML shortcuts.
    // Without a focused item no override is sent and the window's press is
    // dispatched instead. Presses re-sent to items are left alone.
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // A modifier pressed alone is never dispatched and leaves the remembered key untouched.
    if (isModifierKey(key->key()))
        return QObject::eventFilter(watched, event);
    const PendingKey pressed{key->key(), key->modifiers()};
    if (type == QEvent::ShortcutOverride) {
        const bool taken = handleKeyPress(PlatformKeyMap::record(*key));
        // Stored for refused keys too, otherwise their press at the window would be dispatched
        // again.
        m_overridden = OverriddenKey{pressed, taken};
        if (taken) {
            // Accepting the override tells Qt not to trigger a shortcut for this key; it then
            // arrives as an ordinary press, which is swallowed below.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (!qobject_cast<QWindow *>(watched))
        return QObject::eventFilter(watched, event);
    // If Ctrl+K was taken at its override, the matching window press ends here. The record is
    // cleared first, so it answers for one press only.
    if (m_overridden && m_overridden->key == pressed) {
        const bool taken = m_overridden->taken;
        m_overridden.reset();
        return taken || QObject::eventFilter(watched, event);
    }
    // A press with another key or other modifiers makes the old record stale.
    m_overridden.reset();
    if (handleKeyPress(PlatformKeyMap::record(*key)))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace Quenlark
