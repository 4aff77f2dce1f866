#include "gateway/LocalStreamReader.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace Quenlark {

QCoro::Task<void> streamPause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace Quenlark
