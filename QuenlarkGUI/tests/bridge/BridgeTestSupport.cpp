/*
 * Drives the Qt event loop by hand so that a test on the main thread can wait for work published
 * to it, starts store writes whose results outlive the call, and records store log lines through a
 * replaceable sink.
 */
#include "BridgeTestSupport.h"

#include "bridge/StoreSystemLog.h"

#include <QElapsedTimer>

using namespace Quenlark;

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is checked once more after the deadline, so work done by the last round of
        // events still counts.
        if (timer.elapsed() > timeout.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void drainMainQueue() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

namespace {

// Request, table and probe are taken by value because the coroutine goes on after startWrite has
// returned; the hub is a bare pointer.
QCoro::Task<> runWrite(QuenlarkStore *hub, ActionRequest request, std::optional<std::string> echoTable,
                       std::shared_ptr<WriteProbe> probe) {
    probe->result = co_await hub->dispatch(std::move(request), std::move(echoTable));
}

} // namespace

std::shared_ptr<WriteProbe> startWrite(QuenlarkStore &hub, ActionRequest request,
                                       std::optional<std::string> echoTable) {
    auto probe = std::make_shared<WriteProbe>();
    runWrite(&hub, std::move(request), std::move(echoTable), probe);
    return probe;
}

SystemLogCapture::SystemLogCapture() : m_lines(std::make_shared<std::pair<std::mutex, std::vector<std::string>>>()) {
    // The sink shares ownership of the lines and their mutex, so it does not depend on the capture
    // object's address.
    setStoreSystemLogSink([lines = m_lines](const std::string &line) {
        std::lock_guard guard(lines->first);
        lines->second.push_back(line);
    });
}

SystemLogCapture::~SystemLogCapture() { setStoreSystemLogSink(nullptr); }

std::vector<std::string> SystemLogCapture::lines() const {
    std::lock_guard guard(m_lines->first);
    return m_lines->second;
}
