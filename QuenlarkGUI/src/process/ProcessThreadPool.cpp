#include "process/ProcessThreadPool.h"

#include "process/ChildProcess.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace Quenlark {

namespace {

// Threads mostly sit waiting for children, so the pool is wider than the CPU
// count; further calls queue.
constexpr int maxGatewayThreads = 16;
constexpr int maxLocalWorkThreads = 4;

QThreadPool *makePool(const QString &name, int threads) {
    auto *created = new QThreadPool();
    created->setObjectName(name);
    created->setMaxThreadCount(threads);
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
}

} // namespace

QThreadPool *processThreadPool() {
    static QThreadPool *pool = makePool(QStringLiteral("QuenlarkGateway"), maxGatewayThreads);
    return pool;
}

namespace {
std::atomic<QThreadPool *> madeLocalWorkPool = nullptr;
} // namespace

QThreadPool *localWorkThreadPool() {
    static QThreadPool *pool = [] {
        auto *created = makePool(QStringLiteral("QuenlarkLocalWork"), maxLocalWorkThreads);
        madeLocalWorkPool = created;
        return created;
    }();
    return pool;
}

void shutdownChildProcesses(int waitMilliseconds) {
    terminateAllChildren();
    processThreadPool()->waitForDone(waitMilliseconds);
    if (auto *local = madeLocalWorkPool.load())
        local->waitForDone(waitMilliseconds);
}

} // namespace Quenlark
