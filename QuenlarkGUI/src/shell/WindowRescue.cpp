/*
 * Finds windows that no screen shows and moves them back into view. rescueOffscreenWindows()
 * collects the screens' available areas and picks a target, then puts each visible top-level
 * window to rescuedWindowFrame(), which holds the rule and touches no window itself. A frame it
 * returns is applied to the window; no frame means the window stays as it is.
 */
#include "shell/WindowRescue.h"

#include "foundation/CategoryLogger.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWindow>

namespace Quenlark {

namespace {

std::string frameText(const QRectF &r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

std::optional<QRectF> rescuedWindowFrame(const QRectF &frame, const QList<QRectF> &visibleScreenFrames,
                                         const QRectF &target) {
    if (!(frame.width() > 0 && frame.height() > 0))
        return std::nullopt;
    // Any overlap is enough to leave a window alone, even if just a corner of it shows.
    for (const QRectF &screen : visibleScreenFrames)
        if (frame.intersects(screen))
            return std::nullopt;
    // On a target of 1000 by 800 at the origin, a frame of 1200 by 400 becomes 900 by 400: the
    // width is capped at nine tenths, the height already fits. Centred on (500, 400), it lands at
    // (50, 200).
    const qreal width = std::min(0.9 * target.width(), frame.width());
    const qreal height = std::min(0.9 * target.height(), frame.height());
    return QRectF(target.center().x() - width / 2, target.center().y() - height / 2, width, height);
}

void rescueOffscreenWindows() {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    QScreen *primary = nullptr;
    // The screen at the desktop's origin is preferred; Qt's primary screen is the fallback when
    // none lies there.
    for (QScreen *screen : screens)
        if (screen->geometry().topLeft() == QPoint(0, 0)) {
            primary = screen;
            break;
        }
    if (!primary)
        primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QList<QRectF> visible;
    for (QScreen *screen : screens)
        visible.append(QRectF(screen->availableGeometry()));
    const QRectF target(primary->availableGeometry());
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        const QRectF frame(window->frameGeometry());
        const auto moved = rescuedWindowFrame(frame, visible, target);
        if (!moved)
            continue;
        CategoryLogger::ui().log(LogLevel::info, "relocating off-screen window",
                                 LogMetadata{{"from", frameText(frame)}, {"to", frameText(*moved)}});
        // The rule is about the frame; the window's own geometry is inside
        // the window manager's frame, so the margins come off its size.
        const QMargins margins = window->frameMargins();
        const QRect target = moved->toRect();
        window->setFramePosition(target.topLeft());
        window->resize(target.width() - margins.left() - margins.right(),
                       target.height() - margins.top() - margins.bottom());
        window->requestActivate();
        window->raise();
    }
}

} // namespace Quenlark
