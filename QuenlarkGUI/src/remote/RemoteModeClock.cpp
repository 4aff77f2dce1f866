#include "remote/RemoteModeClock.h"

#include <QTimer>

namespace Quenlark {

QDateTime RemoteModeClock::now() const { return QDateTime::currentDateTimeUtc(); }

RemoteModeClock::Handle RemoteModeClock::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    // Deleted later: an action may drop its own handle while it runs.
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(action));
    timer->start(delay);
    return timer;
}

} // namespace Quenlark
