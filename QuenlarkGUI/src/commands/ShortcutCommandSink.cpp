/*
 * Stores a plain pointer to the sink in a dynamic property of the window, so code that holds only
 * the window can find it.
 */
#include "commands/ShortcutCommandSink.h"

#include <QVariant>

namespace Quenlark {

namespace {

// The window's dynamic property that holds its sink.
constexpr char kSinkProperty[] = "_quenlark_shortcutCommandSink";

} // namespace

// Clears the property, so of() does not return a destroyed sink.
ShortcutCommandSink::~ShortcutCommandSink() { attachTo(nullptr); }

ShortcutCommandSink *ShortcutCommandSink::of(const QWindow *window) {
    return window ? static_cast<ShortcutCommandSink *>(window->property(kSinkProperty).value<void *>()) : nullptr;
}

void ShortcutCommandSink::attachTo(QWindow *window) {
    if (m_window == window)
        return;
    // Another sink may have taken the window since; its entry must stay.
    if (m_window && of(m_window) == this)
        m_window->setProperty(kSinkProperty, QVariant());
    m_window = window;
    if (window)
        window->setProperty(kSinkProperty, QVariant::fromValue(static_cast<void *>(this)));
}

} // namespace Quenlark
