#pragma once
// KeyboardShortcutController: the application-wide key monitor. Installed as
// an event filter on the application by the main window, it sees every key
// press before the focused item and its QML shortcuts, asks the window for the
// focus context, dispatches the key, hands a command to the window and
// swallows the key; keys that are no shortcut go on untouched. Keys pass while
// the palette is shown or a shortcut recorder records. Main thread.

#include "commands/KeyboardShortcutDispatcher.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>

namespace Quenlark {

class KeyboardShortcutController : public QObject {
    Q_OBJECT

public:
    using ContextProvider = std::function<KeyboardShortcutContext()>;
    // Returns whether the window performed the command; a key whose command
    // the window cannot perform goes on to the focused item.
    using CommandHandler = std::function<bool(const KeyboardShortcutCommand &)>;

    explicit KeyboardShortcutController(KeyboardShortcutDispatcher dispatcher, QObject *parent = nullptr);
    ~KeyboardShortcutController() override;

    // Installs the filter on the application once. With a window, only keys
    // of that window are looked at.
    void install(ContextProvider context, CommandHandler handler, QWindow *window = nullptr);
    void uninstall();
    bool isInstalled() const { return m_installed; }

    // True when the key was taken (the event is swallowed).
    bool handleKeyPress(const KeyEventRecord &event);

    // Whether an item that takes typed text has focus (a QML text field or editor).
    static bool isTextInputItem(const QObject *focusItem);
    // Whether a terminal surface has focus.
    static bool isTerminalItem(const QObject *focusItem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardShortcutDispatcher m_dispatcher;
    ContextProvider m_context;
    CommandHandler m_handler;
    bool m_installed = false;
    QPointer<QWindow> m_window;

    // One key press, as its sightings (override, window, items) share it.
    struct SeenKey {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool operator==(const SeenKey &) const = default;
    };
    struct Decision {
        SeenKey key;
        bool taken = false;
    };
    // The last press dispatched and whether it was taken.
    std::optional<Decision> m_lastSeen;
};

} // namespace Quenlark
