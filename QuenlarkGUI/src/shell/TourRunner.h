#pragma once
// Runs the screenshot tour in the running application: for each stop it
// brings the window there, waits until the window has drawn and its loads
// have settled, and saves <dir>/NN-<stop>.png. Finishes with the number of
// failed stops (a stop fails when it cannot be shown, does not settle within
// its time limit, its picture cannot be saved, or the QML engine reported a
// binding loop while it was being shown). Time limits grow with the
// machine's load, so a busy machine slows the tour down instead of failing
// it. Main thread only.

#include "shell/TourStops.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <chrono>

namespace Quenlark {

class ContentViewModel;

// Collects the binding loops the QML engines report while it lives, each in
// the engine's words ("qrc:/.../View.qml:252:25: QML Text: Binding loop
// detected for property \"height\""), and the components the engine refused
// to build ("Cannot instantiate bound component outside its creation
// context", "Component is not ready"), by taking over the application's
// message handler (the messages still reach the handler it replaced). One
// watch at a time; the newest one collects.
class BindingLoopWatch : public QObject {
    Q_OBJECT
public:
    explicit BindingLoopWatch(QObject *parent = nullptr);
    ~BindingLoopWatch() override;

    // The loops reported since the last call, oldest first.
    QStringList take();

    // Called by the message handler, under its lock.
    void record(const QString &message);

private:
    QStringList m_loops;
};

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
    BindingLoopWatch *m_bindingLoops = nullptr;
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
