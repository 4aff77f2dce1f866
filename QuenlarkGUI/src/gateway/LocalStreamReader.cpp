/*
 * Lets a task on the event loop sleep until a descriptor is ready, a pause is over or its consumer
 * cancels. streamWait() puts a waker in its own frame, installs a cancel hook that leads to the
 * same wake() as the notifiers and the timer, and suspends. The first wake queues the resumption
 * and later ones do nothing, so the task is resumed at most once per wait.
 */
#include "gateway/LocalStreamReader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <coroutine>
#include <utility>

namespace Quenlark {

namespace {

// One wait of the reader: socket notifiers on the descriptors, or a timer;
// the first of them, or wake(), resumes the waiting task from the event loop
// (never from inside a notifier's own signal, which the task then deletes).
class StreamWaker : public QObject {
public:
    StreamWaker(const std::vector<EventStream::WakeDescriptor> &descriptors, std::chrono::milliseconds pause) {
        for (const auto &descriptor : descriptors) {
            auto *notifier =
                new QSocketNotifier(static_cast<qintptr>(descriptor.fd),
                                    descriptor.write ? QSocketNotifier::Write : QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &StreamWaker::wake);
        }
        // The pause applies only without descriptors; otherwise no timer runs and the wait has no
        // time limit.
        if (descriptors.empty()) {
            auto *timer = new QTimer(this);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            connect(timer, &QTimer::timeout, this, &StreamWaker::wake);
            timer->start(pause);
        }
    }

    void wake() {
        if (m_woken)
            return;
        m_woken = true;
        // A descriptor that stays ready would keep signalling until the queued call below runs.
        for (auto *notifier : findChildren<QSocketNotifier *>())
            notifier->setEnabled(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handle is taken out first because resuming lets streamWait() finish and
                // destroy this object; nothing here may touch it afterwards.
                if (auto handle = std::exchange(m_waiter, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

    // What the task awaits.
    struct Woken {
        StreamWaker *waker;
        // A wake that comes before the await is not lost: the task goes on without suspending.
        bool await_ready() const noexcept { return waker->m_woken; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waker->m_waiter = handle; }
        void await_resume() const noexcept {}
    };

private:
    bool m_woken = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace

QCoro::Task<void> streamPause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Started before the await, since QCoro does not wait on an inactive timer.
    timer.start(duration);
    co_await timer;
}

QCoro::Task<void> streamWait(std::vector<EventStream::WakeDescriptor> descriptors, std::chrono::milliseconds pause,
                             std::function<void(std::function<void()>)> setOnCancel) {
    StreamWaker waker(descriptors, pause);
    // The hook may outlive the waker; the guard is then null and a late cancel does nothing.
    QPointer<StreamWaker> guard(&waker);
    setOnCancel([guard] {
        if (guard)
            guard->wake();
    });
    co_await StreamWaker::Woken{&waker};
    setOnCancel({});
}

} // namespace Quenlark
