#pragma once
// ShortcutCommandSink: what performs the application's shortcut commands for
// one window (the window's actions). Items that read their keys before the
// window's own bindings see them (a terminal) and find an application
// shortcut among them hand the command to the sink of the window they are
// shown in, so a terminal moved to another window reaches that one. The
// window's owner attaches its sink to its window (attachTo); the sink stays
// there until it is attached elsewhere, detached or destroyed. Main thread.

#include "commands/KeyboardShortcutDispatcher.h"

#include <QPointer>
#include <QWindow>

namespace Quenlark {

class ShortcutCommandSink {
public:
    ShortcutCommandSink() = default;
    ShortcutCommandSink(const ShortcutCommandSink &) = delete;
    ShortcutCommandSink &operator=(const ShortcutCommandSink &) = delete;
    virtual ~ShortcutCommandSink();

    // Performs the command; false when the window does not take it.
    virtual bool performShortcutCommand(const KeyboardShortcutCommand &command) = 0;

    // The sink attached to `window`, or null.
    static ShortcutCommandSink *of(const QWindow *window);
    // Makes this the sink of `window` (null: of none).
    void attachTo(QWindow *window);
    QWindow *attachedWindow() const { return m_window; }

private:
    QPointer<QWindow> m_window;
};

} // namespace Quenlark
