#pragma once
// Brings windows that lie wholly off every screen back onto the primary
// screen, centred and never enlarged. Works where window and screen
// geometry is known (X11); on Wayland positions are the compositor's and
// the rescue does nothing.

#include <QList>
#include <QRectF>

#include <optional>

namespace Quenlark {

// The frame a window moves to, or none when it has no area or overlaps
// any of the visible screen frames.
std::optional<QRectF> rescuedWindowFrame(const QRectF &frame, const QList<QRectF> &visibleScreenFrames,
                                         const QRectF &target);

// Applies the rule to every top-level window of the application.
void rescueOffscreenWindows();

} // namespace Quenlark
