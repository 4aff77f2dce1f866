#include "runkit/RunClock.h"

#include "models/RunSummary.h"

#include <QDateTime>

namespace Quenlark {

RunClock::RunClock(QObject *parent) : QObject(parent), m_nowMs(QDateTime::currentMSecsSinceEpoch()) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_nowMs = QDateTime::currentMSecsSinceEpoch();
        emit ticked();
    });
    m_timer.start();
}

QString RunClock::elapsedLabel(const QVariant &startedAtMs, const QVariant &finishedAtMs, qint64 nowMs) const {
    RunSummary run;
    if (startedAtMs.isValid() && !startedAtMs.isNull())
        run.startedAtMs = startedAtMs.toLongLong();
    if (finishedAtMs.isValid() && !finishedAtMs.isNull())
        run.finishedAtMs = finishedAtMs.toLongLong();
    return QString::fromStdString(run.elapsedLabel(nowMs));
}

qint64 RunClock::currentMs() const { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace Quenlark
