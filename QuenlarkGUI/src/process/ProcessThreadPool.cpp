#include "process/ProcessThreadPool.h"

#include "process/ChildProcess.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <mutex>

namespace Quenlark {

namespace {

// Threads mostly sit waiting for children, so the pool is wider than the CPU
// count; further calls queue.
constexpr int maxGatewayThreads = 16;

} // namespace

QThreadPool *processThreadPool() {
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool();
        created->setObjectName(QStringLiteral("QuenlarkGateway"));
        created->setMaxThreadCount(maxGatewayThreads);
        created->setExpiryTimeout(30000);
        if (auto *app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { shutdownChildProcesses(); });
            // An application that ends without quitting (a test's, or one that
            // returns before its event loop) ends the pool's work too, as its
            // object is destroyed: a thread still reaping a child would
            // otherwise touch the child registry, the environment cache and
            // the log while the process's static objects are being destroyed.
            qAddPostRoutine([] { shutdownChildProcesses(); });
        }
        return created;
    }();
    return pool;
}

void shutdownChildProcesses(int waitMilliseconds) {
    terminateAllChildren();
    processThreadPool()->waitForDone(waitMilliseconds);
}

} // namespace Quenlark
