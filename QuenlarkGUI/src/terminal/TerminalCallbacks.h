#pragma once
// TerminalCallbacks: what a terminal reports to whoever shows it, the one set
// of closures every terminal event goes through: the library's callbacks
// reach the view on the main thread (TerminalCallbackCoordinator), the view
// calls these, set by its owner in C++ through TerminalView::setCallbacks (a
// workspace surface's controller, a command terminal's screen model, a
// model-backed surface). An unset closure is not called; the split, restart
// and close actions (and the context-menu items behind them) exist only where
// their closure is set. Main thread.

#include "commands/KeyboardShortcutDispatcher.h"

#include <QString>

#include <functional>

namespace Quenlark {

struct TerminalCallbacks {
    // The terminal asks to be closed (its program may still run).
    std::function<void()> onClose;
    // The terminal's program ended.
    std::function<void()> onProcessExited;
    std::function<void()> onFocus;
    // Titles and notification texts come cleaned (valid, no control characters).
    std::function<void(const QString &title)> onTitleChange;
    std::function<void(const QString &directory)> onWorkingDirectoryChange;
    std::function<void(const QString &title, const QString &body)> onNotification;
    std::function<void()> onBell;
    std::function<void()> onSplitRight;
    std::function<void()> onSplitDown;
    std::function<void()> onOpenBrowser;
    std::function<void()> onJumpToUnread;
    std::function<void()> onRestart;
    // An application shortcut the terminal found among its keys (one that
    // stays live while a terminal has focus).
    std::function<void(const KeyboardShortcutCommand &)> onAppShortcutCommand;
};

} // namespace Quenlark
