#pragma once
// RunClock: the one one-second clock behind every elapsed-time text of the run
// screens. `nowMs` moves once a second while anything reads it; the texts of
// active runs bind to it, the others read the time once. While something
// listens to `halfTicked`, it also beats half-way between two ticks, for the
// views that step a motion twice a second (the running rows' pulse, the
// viewers' breath): their redraws then fall in the frames of the clock's,
// not in frames of their own. Main thread.

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class RunClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 nowMs READ nowMs NOTIFY ticked)

public:
    explicit RunClock(QObject *parent = nullptr);

    qint64 nowMs() const { return m_nowMs; }

    // The elapsed-time label of a run from its start and finish (either may be
    // undefined) at `nowMs`; empty without a start.
    Q_INVOKABLE QString elapsedLabel(const QVariant &startedAtMs, const QVariant &finishedAtMs, qint64 nowMs) const;
    // The current time, read now (for texts that do not tick).
    Q_INVOKABLE qint64 currentMs() const;

signals:
    void ticked();
    // Half a second after each tick, while connected.
    void halfTicked();

private:
    QTimer m_timer;
    QTimer m_halfTimer;
    qint64 m_nowMs = 0;
};

} // namespace Quenlark
