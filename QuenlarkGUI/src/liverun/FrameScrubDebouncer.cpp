#include "liverun/FrameScrubDebouncer.h"

#include <QTimer>

#include <algorithm>

namespace Quenlark {

namespace {

// Ticks one interval after the last tick has run, not on a fixed phase: when
// the event loop is late for one tick, or a tick takes long, the next still
// waits a whole interval, so deliveries are never closer than the interval.
class QtDebounceTimer final : public DebounceTimer {
public:
    QtDebounceTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_stopped = false;
            if (m_onTick)
                m_onTick();
            if (!m_stopped && !m_timer.isActive())
                m_timer.start();
        });
    }
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        m_onTick = std::move(onTick);
        m_stopped = false;
        m_timer.start(interval);
    }
    void stop() override {
        m_stopped = true;
        m_timer.stop();
    }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
    bool m_stopped = false;
};

} // namespace

std::unique_ptr<DebounceTimer> makeQtDebounceTimer() { return std::make_unique<QtDebounceTimer>(); }

FrameScrubDebouncer::FrameScrubDebouncer(std::int64_t intervalMs, std::unique_ptr<DebounceTimer> timer)
    : m_interval(std::max<std::int64_t>(intervalMs, 1)), m_timer(timer ? std::move(timer) : makeQtDebounceTimer()) {}

FrameScrubDebouncer::~FrameScrubDebouncer() { cancel(); }

void FrameScrubDebouncer::schedule(std::int64_t frameNo, Callback callback) {
    m_pendingFrameNo = frameNo;
    m_callback = std::move(callback);
    if (m_running)
        return;
    m_running = true;
    m_timer->start(m_interval, [this] { tick(); });
}

void FrameScrubDebouncer::cancel() {
    m_pendingFrameNo.reset();
    m_callback = nullptr;
    if (std::exchange(m_running, false))
        m_timer->stop();
}

void FrameScrubDebouncer::tick() {
    const auto frame = std::exchange(m_pendingFrameNo, std::nullopt);
    if (!frame) {
        m_callback = nullptr;
        if (std::exchange(m_running, false))
            m_timer->stop();
        return;
    }
    // A copy: the receiver may schedule again (and so replace itself).
    const Callback callback = m_callback;
    if (callback)
        callback(*frame);
}

} // namespace Quenlark
