/*
 * Keeps one single-shot QTimer per id in a hash; an entry stays only while its timer is pending,
 * which isRunning() relies on.
 */
#include "notifications/ToastTimers.h"

#include <QTimer>

namespace Quenlark {

EventLoopToastTimers::~EventLoopToastTimers() {
    for (QTimer *timer : std::as_const(m_timers))
        delete timer;
}

void EventLoopToastTimers::start(const QString &id, std::chrono::milliseconds after, std::function<void()> fire) {
    cancel(id);
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [this, id, fire = std::move(fire)] {
        // Taken out before fire() runs, so the callback may start the same id again; deleteLater()
        // because this timer is still emitting.
        if (QTimer *done = m_timers.take(id))
            done->deleteLater();
        fire();
    });
    m_timers.insert(id, timer);
    timer->start(after);
}

void EventLoopToastTimers::cancel(const QString &id) {
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace Quenlark
