#include "terminal/TerminalCallbackCoordinator.h"

#include "terminal/TerminalSurfaceView.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Quenlark {

bool TerminalCallbackCoordinator::isValid() const {
    std::lock_guard lock(m_mutex);
    return m_valid;
}

void TerminalCallbackCoordinator::invalidate() {
    {
        std::lock_guard lock(m_mutex);
        m_valid = false;
    }
    surfaceView = nullptr;
}

void TerminalCallbackCoordinator::runOnMain(std::function<void(TerminalSurfaceView &)> work) {
    std::weak_ptr<TerminalCallbackCoordinator> weak = weak_from_this();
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

} // namespace Quenlark
