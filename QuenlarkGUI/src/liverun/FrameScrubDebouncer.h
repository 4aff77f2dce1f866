#pragma once
// FrameScrubDebouncer: a trailing throttle of the frame scrubber. A burst of
// schedule() calls delivers its first frame one interval after the first
// call, then at most one frame per interval while calls keep coming, always
// the newest; frames in between are dropped, never queued. The first tick
// that finds nothing pending stops the timer. Main thread only: the timer is
// a main-thread QTimer (or the test's), so nothing needs a lock; it is owned
// here, so no tick outlives the debouncer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Quenlark {

// The repeating timer a debouncer ticks on.
class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    // Ticks every `interval` (at least), the first one interval from now.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    virtual void stop() = 0;
};

// A precise QTimer on the current thread's event loop that ticks one interval
// after its last tick has run (so two ticks are never closer than the interval).
std::unique_ptr<DebounceTimer> makeQtDebounceTimer();

class FrameScrubDebouncer {
public:
    using Callback = std::function<void(std::int64_t frameNo)>;

    // Intervals below 1 ms tick every millisecond. No timer: a QTimer.
    explicit FrameScrubDebouncer(std::int64_t intervalMs = 50, std::unique_ptr<DebounceTimer> timer = nullptr);
    ~FrameScrubDebouncer();
    FrameScrubDebouncer(const FrameScrubDebouncer &) = delete;
    FrameScrubDebouncer &operator=(const FrameScrubDebouncer &) = delete;

    // Remembers the frame and the receiver (both replace what was there) and
    // starts the timer when it is idle. Never delivers at once.
    void schedule(std::int64_t frameNo, Callback callback);
    // Forgets the pending frame and the receiver and stops the timer.
    void cancel();

    std::chrono::milliseconds interval() const { return m_interval; }
    bool isRunning() const { return m_running; }
    const std::optional<std::int64_t> &pendingFrameNo() const { return m_pendingFrameNo; }

private:
    void tick();

    std::chrono::milliseconds m_interval;
    std::unique_ptr<DebounceTimer> m_timer;
    bool m_running = false;
    std::optional<std::int64_t> m_pendingFrameNo;
    Callback m_callback;
};

} // namespace Quenlark
