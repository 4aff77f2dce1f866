/*
 * Implements cancellable coroutine sleeps for two clocks, one driven by a QTimer and one moved by
 * hand. Each sleep parks its coroutine in a Wake, which the clock or the token's cancel hook
 * resumes, whichever comes first. Resumption is posted to the application object, so a
 * QCoreApplication must exist and its event loop must run, even after ManualClock::advance.
 */
#include "devtools/DevToolsClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace Quenlark {

namespace {

// One suspended sleep: resumed once, by its timer or by a cancellation, always
// from the event loop (never inside the call that cancels it).
struct Wake {
    std::coroutine_handle<> handle;
    bool done = false;
    bool completed = false;

    void resume(bool fullDelay) {
        if (done)
            return;
        // Set before posting, so a timeout and a cancellation that both arrive resume the handle
        // once; the first decides `completed`.
        done = true;
        completed = fullDelay;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
    }
};

struct WakeAwaiter {
    std::shared_ptr<Wake> wake;
    std::function<void(std::shared_ptr<Wake>)> arm;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The handle must be stored before arming, since whatever arm sets up will resume through
        // it.
        wake->handle = handle;
        arm(wake);
    }
    bool await_resume() const noexcept { return wake->completed; }
};

class SystemClock final : public DevToolsClock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    QCoro::Task<bool> sleep(std::chrono::milliseconds delay, TaskTokenPtr token) override {
        // A token cancelled earlier no longer runs hooks, so a sleep armed now would last its full
        // delay.
        if (token->isCancelled())
            co_return false;
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // A named awaiter: GCC 12 destroys temporaries of a co_await expression twice.
        WakeAwaiter awaiter{std::make_shared<Wake>(), [&](std::shared_ptr<Wake> wake) {
                                QObject::connect(timer.get(), &QTimer::timeout, [wake] { wake->resume(true); });
                                token->setOnCancel([wake, timer] {
                                    timer->stop();
                                    wake->resume(false);
                                });
                                timer->start(delay);
                            }};
        const bool completed = co_await awaiter;
        // Drops the hook's hold on the timer and the wake once the wait is over.
        token->setOnCancel({});
        // The token may be cancelled after the timer fired but before the queued resume ran, so it
        // is checked again.
        co_return completed && !token->isCancelled();
    }
};

} // namespace

void TaskToken::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The hook is moved out first, so it can be replaced or cleared while it runs.
    if (auto hook = std::exchange(m_onCancel, {}))
        hook();
}

std::shared_ptr<DevToolsClock> DevToolsClock::system() {
    static const std::shared_ptr<DevToolsClock> clock = std::make_shared<SystemClock>();
    return clock;
}

struct ManualClock::Sleeper {
    std::shared_ptr<Wake> wake;
};

QCoro::Task<bool> ManualClock::sleep(std::chrono::milliseconds delay, TaskTokenPtr token) {
    m_requested.push_back(delay);
    if (token->isCancelled())
        co_return false;
    auto sleeper = std::make_shared<Sleeper>();
    const auto due = m_now + delay;
    WakeAwaiter awaiter{std::make_shared<Wake>(), [&](std::shared_ptr<Wake> wake) {
                            sleeper->wake = wake;
                            m_sleepers.emplace(due, sleeper);
                            token->setOnCancel([this, sleeper] {
                                for (auto it = m_sleepers.begin(); it != m_sleepers.end(); ++it) {
                                    // Compared by pointer, because several sleeps can share a due
                                    // time.
                                    if (it->second == sleeper) {
                                        m_sleepers.erase(it);
                                        break;
                                    }
                                }
                                sleeper->wake->resume(false);
                            });
                        }};
    const bool completed = co_await awaiter;
    token->setOnCancel({});
    co_return completed && !token->isCancelled();
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const auto until = m_now + by;
    while (!m_sleepers.empty() && m_sleepers.begin()->first <= until) {
        auto sleeper = m_sleepers.begin()->second;
        // With sleeps due at 100 and 250 ms, advance(200) from 0 wakes the first and ends at 200.
        // Woken tasks run later, from the event loop, and so see the final time.
        m_now = std::max(m_now, m_sleepers.begin()->first);
        m_sleepers.erase(m_sleepers.begin());
        sleeper->wake->resume(true);
    }
    m_now = until;
}

} // namespace Quenlark
