/*
 * Keeps a raw pointer to a sink in a dynamic property of its window, so the sink can be looked up
 * from the window alone.
 */
#include "workspaces/TerminalTabSink.h"

#include <QVariant>

namespace Quenlark {

namespace {

// The window's dynamic property that holds its tab sink.
constexpr char kSinkProperty[] = "_quenlark_terminalTabSink";

} // namespace

TerminalTabSink::~TerminalTabSink() { attachTabSinkTo(nullptr); }

TerminalTabSink *TerminalTabSink::tabSinkOf(const QWindow *window) {
    return window ? static_cast<TerminalTabSink *>(window->property(kSinkProperty).value<void *>()) : nullptr;
}

void TerminalTabSink::attachTabSinkTo(QWindow *window) {
    if (m_tabWindow == window)
        return;
    // Clears the property only while it still names this sink, so a sink attached later stays.
    if (m_tabWindow && tabSinkOf(m_tabWindow) == this)
        m_tabWindow->setProperty(kSinkProperty, QVariant());
    m_tabWindow = window;
    if (window)
        window->setProperty(kSinkProperty, QVariant::fromValue(static_cast<void *>(this)));
}

} // namespace Quenlark
