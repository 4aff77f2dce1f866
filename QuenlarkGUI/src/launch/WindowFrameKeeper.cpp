/*
 * Carries the window's normal frame from one run to the next through the settings. Reading and
 * writing share one range check, so a damaged frame is neither restored nor stored. In between,
 * the keeper updates its copy on each move, resize or state change and writes it when the
 * application is about to quit. It holds the settings by reference, so they must outlive that last
 * save.
 */
#include "launch/WindowFrameKeeper.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdlib>

namespace Quenlark {

namespace {

constexpr auto kFrameKey = "quenlark.windowFrame";
constexpr auto kMaximizedKey = "quenlark.windowMaximized";
// Larger than any screen made; a bigger frame is a damaged setting.
constexpr int kLargestSide = 100000;

// Positions may be negative, as on a screen left of the main one; only their distance from zero is
// limited.
bool usableWindowFrame(const QRect &rect) {
    return rect.width() > 0 && rect.height() > 0 && rect.width() <= kLargestSide && rect.height() <= kLargestSide &&
           std::abs(rect.x()) <= kLargestSide && std::abs(rect.y()) <= kLargestSide;
}

} // namespace

std::optional<KeptWindowFrame> readKeptWindowFrame(const QSettings &settings) {
    const QVariant value = settings.value(QLatin1String(kFrameKey));
    // A missing key gives an invalid variant and ends here too.
    if (value.typeId() != QMetaType::QRect)
        return std::nullopt;
    const QRect rect = value.toRect();
    if (!usableWindowFrame(rect))
        return std::nullopt;
    return KeptWindowFrame{rect, settings.value(QLatin1String(kMaximizedKey)).toBool()};
}

void writeKeptWindowFrame(QSettings &settings, const KeptWindowFrame &frame) {
    // An unusable frame leaves both stored keys as they were, so the last good frame survives.
    if (!usableWindowFrame(frame.geometry))
        return;
    settings.setValue(QLatin1String(kFrameKey), frame.geometry);
    settings.setValue(QLatin1String(kMaximizedKey), frame.maximized);
    // Writes to storage now, since at quit the event loop may not run again to do it.
    settings.sync();
}

// A restored frame wins over the window's present geometry, which may already be that of a
// maximised window.
WindowFrameKeeper::WindowFrameKeeper(QWindow *window, QSettings &settings, std::optional<KeptWindowFrame> restored,
                                     QObject *parent)
    : QObject(parent), m_window(window), m_settings(settings), m_normal(restored ? restored->geometry
                                                                        : window ? window->geometry()
                                                                                 : QRect()) {
    if (!window)
        return;
    connect(window, &QWindow::xChanged, this, &WindowFrameKeeper::follow);
    connect(window, &QWindow::yChanged, this, &WindowFrameKeeper::follow);
    connect(window, &QWindow::widthChanged, this, &WindowFrameKeeper::follow);
    connect(window, &QWindow::heightChanged, this, &WindowFrameKeeper::follow);
    connect(window, &QWindow::windowStateChanged, this, &WindowFrameKeeper::follow);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowFrameKeeper::save);
}

// Changes made before the window is shown are passed over, so they do not replace the restored
// frame.
void WindowFrameKeeper::follow() {
    // A maximised or full-screen window's geometry is the screen's; the
    // normal frame is the one it goes back to.
    if (m_window && m_window->isVisible() && m_window->windowStates() == Qt::WindowNoState)
        m_normal = m_window->geometry();
}

KeptWindowFrame WindowFrameKeeper::frame() const {
    // Once the window is destroyed the last normal frame is still returned, with maximized false.
    return KeptWindowFrame{m_normal, m_window && (m_window->windowStates() & Qt::WindowMaximized)};
}

void WindowFrameKeeper::save() { writeKeptWindowFrame(m_settings, frame()); }

} // namespace Quenlark
