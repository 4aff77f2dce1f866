#pragma once
// Time for the dev-tools stores: the wall clock they stamp events with and the
// sleeps of their reconnect and stale-banner timers. A TaskToken stands for
// one long-running task of a store: cancelling it wakes the task's pending
// sleep or stream read at once, and the task, seeing the token cancelled,
// stops without touching its owner. Tests inject a ManualClock and move time
// by hand. Main thread only.

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace Quenlark {

class TaskToken {
public:
    bool isCancelled() const { return m_cancelled; }
    // Cancels once; runs the wake-up hook that is set (a pending sleep or read).
    void cancel();
    // The hook run on cancellation while the task waits (replaced by the next wait).
    void setOnCancel(std::function<void()> hook) { m_onCancel = std::move(hook); }

private:
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

using TaskTokenPtr = std::shared_ptr<TaskToken>;

class DevToolsClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~DevToolsClock() = default;
    virtual TimePoint now() const = 0;
    // Resumes on the event loop after `delay`, or as soon as the token is
    // cancelled; true when the whole delay passed.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds delay, TaskTokenPtr token) = 0;

    // The shared system clock (timers of the event loop).
    static std::shared_ptr<DevToolsClock> system();
};

// A clock whose time moves only by advance(); sleeps that come due resume then.
class ManualClock final : public DevToolsClock {
public:
    explicit ManualClock(TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000))) : m_now(start) {}
    TimePoint now() const override { return m_now; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds delay, TaskTokenPtr token) override;
    // Moves time on and resumes every sleep due by then, in order.
    void advance(std::chrono::milliseconds by);
    std::size_t pendingSleeps() const { return m_sleepers.size(); }
    // The delays asked for so far, in order.
    const std::vector<std::chrono::milliseconds> &requestedDelays() const { return m_requested; }

private:
    struct Sleeper;
    TimePoint m_now;
    std::multimap<TimePoint, std::shared_ptr<Sleeper>> m_sleepers;
    std::vector<std::chrono::milliseconds> m_requested;
};

} // namespace Quenlark
