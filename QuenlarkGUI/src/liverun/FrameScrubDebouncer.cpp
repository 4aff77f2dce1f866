#include "liverun/FrameScrubDebouncer.h"

#include <QTimer>

#include <algorithm>

namespace Quenlark {

namespace {

class QtDebounceTimer final : public DebounceTimer {
public:
    QtDebounceTimer() { m_timer.setTimerType(Qt::PreciseTimer); }
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTick));
        m_timer.start(interval);
    }
    void stop() override {
        m_timer.stop();
        QObject::disconnect(m_connection);
    }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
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
