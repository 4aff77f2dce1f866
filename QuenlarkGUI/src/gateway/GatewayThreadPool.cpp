#include "gateway/GatewayThreadPool.h"

#include "gateway/ChildProcess.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <mutex>

namespace Quenlark {

namespace {

// Threads mostly sit waiting for children, so the pool is wider than the CPU
// count; further calls queue.
constexpr int maxGatewayThreads = 16;

} // namespace

QThreadPool *gatewayThreadPool() {
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool();
        created->setObjectName(QStringLiteral("QuenlarkGateway"));
        created->setMaxThreadCount(maxGatewayThreads);
        created->setExpiryTimeout(30000);
        if (auto *app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { shutdownGatewayProcesses(); });
        }
        return created;
    }();
    return pool;
}

void shutdownGatewayProcesses(int waitMilliseconds) {
    terminateAllChildren();
    gatewayThreadPool()->waitForDone(waitMilliseconds);
}

} // namespace Quenlark
