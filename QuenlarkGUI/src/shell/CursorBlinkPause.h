#pragma once
// Text cursors stop blinking after a while without input and stay shown, as
// desktop toolkits do: each blink redraws the window, which on a machine
// without a GPU costs a steady share of a core while the application sits
// idle. The next key, click, wheel turn or input-method event brings the
// blinking back. Installed once, on the application, by the composition root.

#include <QObject>
#include <QTimer>

#include <chrono>

namespace Quenlark {

class CursorBlinkPause : public QObject {
public:
    static constexpr std::chrono::milliseconds defaultPause{10'000};

    // Watches the application's input; blinking pauses `pause` after the
    // last input. Does nothing where the platform does not blink cursors.
    explicit CursorBlinkPause(std::chrono::milliseconds pause = defaultPause, QObject *parent = nullptr);
    ~CursorBlinkPause() override;

    bool paused() const { return m_paused; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pauseBlinking();

    int m_flashTime = 0;
    bool m_paused = false;
    QTimer m_timer;
};

} // namespace Quenlark
