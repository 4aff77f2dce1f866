#pragma once
// WindowFrameKeeper: the main window's size and place kept across starts.
// Linux desktops do not give a window its last frame back, so the launcher
// keeps it in the settings ("quenlark.windowFrame", the normal geometry, and
// "quenlark.windowMaximized"): read before the window is made, followed while
// it runs (only while it is neither maximised, full screen nor minimised, so
// that un-maximising after a start goes back to the normal frame) and written
// at quit. A frame that no longer fits any screen is still restored as kept;
// the off-screen window rescue of the application moves it back. Main thread.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <optional>

class QSettings;

namespace Quenlark {

struct KeptWindowFrame {
    QRect geometry; // the window's normal geometry (without the window manager's frame)
    bool maximized = false;
    bool operator==(const KeptWindowFrame &) const = default;
};

// The frame kept in `settings`; none when there is none or it is unusable
// (an empty or absurd size).
std::optional<KeptWindowFrame> readKeptWindowFrame(const QSettings &settings);
void writeKeptWindowFrame(QSettings &settings, const KeptWindowFrame &frame);

class WindowFrameKeeper : public QObject {
    Q_OBJECT

public:
    // Follows `window`, whose frame started as `restored` (none: as the window has it).
    WindowFrameKeeper(QWindow *window, QSettings &settings, std::optional<KeptWindowFrame> restored,
                      QObject *parent = nullptr);

    // The frame as it would be kept now.
    KeptWindowFrame frame() const;
    // Writes the frame to the settings (done at quit).
    void save();

private:
    void follow();

    QPointer<QWindow> m_window;
    QSettings &m_settings;
    QRect m_normal;
};

} // namespace Quenlark
