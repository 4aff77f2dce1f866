#pragma once
// Runs the screenshot tour in the running application: for each stop it
// brings the window there, waits until the window has drawn and its loads
// have settled, and saves <dir>/NN-<stop>.png. Finishes with the number of
// failed stops (a stop fails when it cannot be shown, does not settle within
// its time limit, or its picture cannot be saved). Time limits grow with the
// machine's load, so a busy machine slows the tour down instead of failing
// it. Main thread only.

#include "shell/TourStops.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>

namespace Quenlark {

class ContentViewModel;

class TourRunner : public QObject {
    Q_OBJECT
public:
    // A stop's time limit on an idle machine.
    static constexpr std::chrono::milliseconds stopLimit{20'000};

    // `quiet` stretched by the load: times the one-minute load average per
    // core, when that is above one.
    static std::chrono::milliseconds scaledLimit(std::chrono::milliseconds quiet);

    TourRunner(QQuickWindow *window, QString directory, std::vector<TourStop> stops = tourStops(),
               QObject *parent = nullptr);

    // Starts once the window's content is there.
    void start();

    // Whether the window shows anything still loading.
    static bool isBusy(QQuickItem *root);

signals:
    void finished(int failures);

private:
    void begin(ContentViewModel *content);
    void nextStop();
    void poll();
    void endStop(bool ok, const QString &reason = {});

    QPointer<QQuickWindow> m_window;
    QDir m_directory;
    std::vector<TourStop> m_stops;
    TourContext m_context;
    std::size_t m_index = 0;
    int m_failures = 0;
    int m_framesSeen = 0;
    int m_settledPolls = 0;
    QTimer m_poll;
    std::chrono::steady_clock::time_point m_stopStarted;
    std::chrono::milliseconds m_stopLimit = stopLimit;
};

} // namespace Quenlark
