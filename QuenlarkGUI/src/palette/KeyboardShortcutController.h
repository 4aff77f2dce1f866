#pragma once
// KeyboardShortcutController: the application-wide key monitor. Installed as
// an event filter on the application by the main window, it sees every key
// press before the focused item and its QML shortcuts, asks the window for the
// focus context, dispatches the key, hands a command to the window and
// swallows the key; keys that are no shortcut go on untouched. Keys pass while
// the palette is shown or a shortcut recorder records. Main thread.

#include "palette/KeyboardShortcutDispatcher.h"

#include <QObject>

#include <functional>
#include <optional>

namespace Quenlark {

class KeyboardShortcutController : public QObject {
    Q_OBJECT

public:
    using ContextProvider = std::function<KeyboardShortcutContext()>;
    using CommandHandler = std::function<void(const KeyboardShortcutCommand &)>;

    explicit KeyboardShortcutController(KeyboardShortcutDispatcher dispatcher, QObject *parent = nullptr);
    ~KeyboardShortcutController() override;

    // Installs the filter on the application once.
    void install(ContextProvider context, CommandHandler handler);
    void uninstall();
    bool isInstalled() const { return m_installed; }

    // Shortcut recorders that are recording (none exist yet; the settings card adds them).
    static int activeShortcutRecorderCount;

    // True when the key was taken (the event is swallowed).
    bool handleKeyPress(const KeyEventRecord &event);

    // Whether an item that takes typed text has focus (a QML text field or editor).
    static bool isTextInputItem(const QObject *focusItem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardShortcutDispatcher m_dispatcher;
    ContextProvider m_context;
    CommandHandler m_handler;
    bool m_installed = false;

    struct PendingKey {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const PendingKey &) const = default;
    };
    struct OverriddenKey {
        PendingKey key;
        bool taken = false;
    };
    // The key last dispatched at its shortcut override, and whether it was taken.
    std::optional<OverriddenKey> m_overridden;
};

} // namespace Quenlark
