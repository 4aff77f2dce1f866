#include "runkit/RunClock.h"

#include "models/RunSummary.h"

#include <QDateTime>
#include <QMetaMethod>

namespace Quenlark {

RunClock::RunClock(QObject *parent) : QObject(parent), m_nowMs(QDateTime::currentMSecsSinceEpoch()) {
    m_timer.setInterval(1000);
    m_halfTimer.setSingleShot(true);
    m_halfTimer.setInterval(500);
    connect(&m_halfTimer, &QTimer::timeout, this, &RunClock::halfTicked);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_nowMs = QDateTime::currentMSecsSinceEpoch();
        if (isSignalConnected(QMetaMethod::fromSignal(&RunClock::halfTicked)))
            m_halfTimer.start();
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
