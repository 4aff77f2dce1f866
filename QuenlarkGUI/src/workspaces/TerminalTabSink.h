#pragma once
// TerminalTabSink: what a window does with the requests of its terminal tabs
// that concern a whole tab: close it (the window asks before it terminates),
// restart it, and its last program ended. A surface controller hands them to
// the sink of the window its surface is shown in, in C++ (no QML relays),
// with the tab's terminal id. The window's owner attaches its sink to its
// window (attachTabSinkTo); it stays there until attached elsewhere, detached
// or destroyed. Main thread.

#include <QPointer>
#include <QString>
#include <QWindow>

namespace Quenlark {

class TerminalTabSink {
public:
    TerminalTabSink() = default;
    TerminalTabSink(const TerminalTabSink &) = delete;
    TerminalTabSink &operator=(const TerminalTabSink &) = delete;
    virtual ~TerminalTabSink();

    virtual void terminalTabCloseRequested(const QString &terminalId) = 0;
    virtual void terminalTabRestartRequested(const QString &terminalId) = 0;
    virtual void terminalTabProcessExited(const QString &terminalId) = 0;

    // The sink attached to `window`, or null.
    static TerminalTabSink *tabSinkOf(const QWindow *window);
    // Makes this the tab sink of `window` (null: of none).
    void attachTabSinkTo(QWindow *window);

private:
    QPointer<QWindow> m_tabWindow;
};

} // namespace Quenlark
