#include "commands/KeyboardShortcutController.h"

#include "commands/KeyboardShortcutRecorder.h"
#include "commands/PlatformKeyMap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace Quenlark {

KeyboardShortcutController::KeyboardShortcutController(KeyboardShortcutDispatcher dispatcher, QObject *parent)
    : QObject(parent), m_dispatcher(std::move(dispatcher)) {}

KeyboardShortcutController::~KeyboardShortcutController() { uninstall(); }

void KeyboardShortcutController::install(ContextProvider context, CommandHandler handler, QWindow *window) {
    if (m_installed)
        return;
    m_window = window;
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
    return focusItem->inherits("QQuickTextInput") || focusItem->inherits("QQuickTextEdit");
}

bool KeyboardShortcutController::isTerminalItem(const QObject *focusItem) {
    return focusItem && focusItem->inherits("Quenlark::TerminalSurfaceView");
}

bool KeyboardShortcutController::handleKeyPress(const KeyEventRecord &event) {
    const KeyboardShortcutContext context = m_context ? m_context() : KeyboardShortcutContext{};
    if (context.isCommandPaletteVisible || ShortcutRecorderActivity::count() >= 1)
        return false;
    const auto outcome = m_dispatcher.dispatch(event, context);
    switch (outcome.kind) {
    case KeyboardShortcutDispatchOutcome::Kind::command:
        return m_handler && outcome.command && m_handler(*outcome.command);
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
    // shortcut (QML Shortcut included) and before the press itself, and then
    // hands the same press to the window and on to items. The key is
    // dispatched at its first sighting, whichever that is, and every later
    // sighting of the same press follows that decision: a taken key is
    // swallowed everywhere, so application bindings win over QML shortcuts.
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    if (m_window) {
        QWindow *target = qobject_cast<QWindow *>(watched);
        if (const auto *item = qobject_cast<QQuickItem *>(watched))
            target = item->window();
        if (target != m_window)
            return QObject::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (isModifierKey(key->key()))
        return QObject::eventFilter(watched, event);
    const SeenKey seen{key->key(), key->modifiers(), key->timestamp(), key->isAutoRepeat()};
    bool taken = false;
    if (m_lastSeen && m_lastSeen->key == seen) {
        taken = m_lastSeen->taken;
    } else {
        taken = handleKeyPress(PlatformKeyMap::record(*key));
        m_lastSeen = Decision{seen, taken};
    }
    if (!taken)
        return QObject::eventFilter(watched, event);
    event->accept();
    return true;
}

} // namespace Quenlark
