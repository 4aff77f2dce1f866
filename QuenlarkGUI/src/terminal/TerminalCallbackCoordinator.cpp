/*
 * Carries the library's callbacks to a terminal view on two paths. Direct requests go through
 * runOnMain or runOnMainAndWait, which look for a valid coordinator and a live view when the work
 * runs, not when it is asked for. Child events instead overwrite fields of m_pending; the first
 * one after a flush starts a single timer, and flush hands out whatever has gathered by then. The
 * queued closure and the timer hold the coordinator weakly, so a waiting delivery does not keep it
 * alive.
 */
#include "terminal/TerminalCallbackCoordinator.h"

#include "commands/KeyboardShortcutRecorder.h"

#include "terminal/TerminalLibraryCallbacks.h"
#include "terminal/TerminalSurfaceView.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace Quenlark {

bool TerminalCallbackCoordinator::isValid() const {
    std::lock_guard lock(m_mutex);
    return m_valid;
}

void TerminalCallbackCoordinator::invalidate() {
    {
        // The lock covers only the flag. surfaceView is main-thread state, which ties this method
        // to that thread as well.
        std::lock_guard lock(m_mutex);
        m_valid = false;
    }
    surfaceView = nullptr;
}

void TerminalCallbackCoordinator::runOnMain(std::function<void(TerminalSurfaceView &)> work) {
    std::weak_ptr<TerminalCallbackCoordinator> weak = weak_from_this();
    // Queued even for a caller already on the main thread, so the work runs from the event loop
    // after this call has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, work = std::move(work)] {
            const auto self = weak.lock();
            if (!self || !self->isValid() || !self->surfaceView)
                return;
            work(*self->surfaceView);
        },
        Qt::QueuedConnection);
}

bool TerminalCallbackCoordinator::runOnMainAndWait(const std::function<bool(TerminalSurfaceView &)> &work) {
    // Off the main thread the method calls itself there and blocks until the answer is back, which
    // is why the lambda may take result and work by reference. A blocking queued call to one's own
    // thread would deadlock, hence the thread test. The caller must not hold a lock the main
    // thread needs.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        bool result = false;
        const std::shared_ptr<TerminalCallbackCoordinator> self = shared_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = self->runOnMainAndWait(work); }, Qt::BlockingQueuedConnection);
        return result;
    }
    if (!isValid() || !surfaceView)
        return false;
    return work(*surfaceView);
}

void TerminalCallbackCoordinator::postTitle(std::string title) {
    m_pending.title = std::move(title);
    scheduleFlush();
}

void TerminalCallbackCoordinator::postWorkingDirectory(QString directory) {
    m_pending.directory = std::move(directory);
    scheduleFlush();
}

void TerminalCallbackCoordinator::postNotification(std::string title, std::string body) {
    m_pending.notification.emplace(std::move(title), std::move(body));
    scheduleFlush();
}

void TerminalCallbackCoordinator::postBell() {
    m_pending.bell = true;
    scheduleFlush();
}

// One delivery per frame: at the next turn of the event loop when the last
// one is a frame ago, else when the frame is over.
void TerminalCallbackCoordinator::scheduleFlush() {
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    const auto due = m_lastFlush + frameInterval;
    const auto now = std::chrono::steady_clock::now();
    // Rounded up so the timer is not set short of the due time. With the last flush at 100 ms, an
    // event at 105 ms waits 11 ms, until 116; one at 130 ms waits 0.
    const auto wait =
        due > now ? std::chrono::ceil<std::chrono::milliseconds>(due - now) : std::chrono::milliseconds(0);
    std::weak_ptr<TerminalCallbackCoordinator> weak = weak_from_this();
    QTimer::singleShot(wait, Qt::PreciseTimer, QCoreApplication::instance(), [weak] {
        if (const auto self = weak.lock())
            self->flush();
    });
}

void TerminalCallbackCoordinator::flush() {
    // The flag is cleared and m_pending emptied before any handler runs, so an event posted from
    // inside a handler schedules a flush of its own.
    m_flushScheduled = false;
    m_lastFlush = std::chrono::steady_clock::now();
    Pending pending = std::exchange(m_pending, {});
    // Each handler may end the view (or invalidate the coordinator): looked up again before each.
    const auto view = [this]() -> TerminalSurfaceView * { return isValid() ? surfaceView.data() : nullptr; };
    if (pending.directory)
        if (TerminalSurfaceView *v = view(); v && v->callbacks.onWorkingDirectoryChange)
            v->callbacks.onWorkingDirectoryChange(*pending.directory);
    if (pending.title)
        if (TerminalSurfaceView *v = view(); v && v->callbacks.onTitleChange)
            v->callbacks.onTitleChange(cleanTerminalText(pending.title->c_str()));
    if (pending.notification)
        if (TerminalSurfaceView *v = view(); v && v->callbacks.onNotification)
            v->callbacks.onNotification(cleanTerminalText(pending.notification->first.c_str()),
                                        cleanTerminalText(pending.notification->second.c_str()));
    if (pending.bell) {
        // The platform bell needs no view; only onBell depends on one.
        ringPlatformBell();
        if (TerminalSurfaceView *v = view(); v && v->callbacks.onBell)
            v->callbacks.onBell();
    }
}

} // namespace Quenlark
