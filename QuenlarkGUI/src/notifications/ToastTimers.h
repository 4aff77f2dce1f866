#pragma once
// ToastTimers: the dismissal timers of toasts, one per toast id. The
// application's timers run on the event loop; tests inject their own and fire
// them by hand. Main thread.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace Quenlark {

class ToastTimers {
public:
    virtual ~ToastTimers() = default;
    // Starts (or restarts) the timer of `id`; `fire` runs once when it expires.
    virtual void start(const QString &id, std::chrono::milliseconds after, std::function<void()> fire) = 0;
    virtual void cancel(const QString &id) = 0;
    virtual bool isRunning(const QString &id) const = 0;
};

class EventLoopToastTimers final : public ToastTimers {
public:
    ~EventLoopToastTimers() override;
    void start(const QString &id, std::chrono::milliseconds after, std::function<void()> fire) override;
    void cancel(const QString &id) override;
    bool isRunning(const QString &id) const override { return m_timers.contains(id); }

private:
    QHash<QString, QTimer *> m_timers;
};

} // namespace Quenlark
