#include "shell/BootstrapStage.h"

#include "foundation/CategoryLogger.h"
#include "foundation/FileLogWriter.h"
#include "gateway/QuenlarkClient.h"

#include <QTimer>

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

// Runs the check to its end; tells the stage if it is still there.
QCoro::Task<> checkBootstrapConnection(QPointer<QuenlarkClient> client, QPointer<BootstrapStage> stage,
                                       std::function<void()> done) {
    if (!client)
        co_return;
    co_await client->checkConnection();
    if (stage)
        done();
}

} // namespace

BootstrapStage::BootstrapStage(FileLogWriter &log, QObject *parent) : QObject(parent), m_log(log) {}

BootstrapStage::~BootstrapStage() = default;

void BootstrapStage::start(QuenlarkClient *client, std::chrono::milliseconds limit) {
    if (m_started)
        return;
    m_started = true;
    m_client = client;
    // Counting a large file's lines takes a while: not on the GUI thread.
    m_logReport = std::jthread([log = &m_log] {
        const LogFileStats stats = log->stats();
        CategoryLogger::lifecycle().log(LogLevel::info, "File logging ready",
                                        LogMetadata{{"path", stats.fileURL.string()},
                                                    {"entries", std::to_string(stats.entryCount)},
                                                    {"size_bytes", std::to_string(stats.sizeBytes)}});
    });
    CategoryLogger::lifecycle().log(LogLevel::info, "App launching, checking connection");
    QTimer::singleShot(limit, this, [this] { finish(true); });
    if (!client) {
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    QPointer self(this);
    checkBootstrapConnection(client, self, [self] { self->finish(false); });
}

void BootstrapStage::finish(bool timedOut) {
    if (!m_isLoading)
        return;
    const auto *client = static_cast<const QuenlarkClient *>(m_client.data());
    const bool connected = client && client->isConnected();
    const bool cli = client && client->cliAvailable();
    if (timedOut)
        CategoryLogger::lifecycle().log(LogLevel::warning, "Connection check timed out; continuing without engine");
    CategoryLogger::lifecycle().log(
        LogLevel::info, "Connection check complete",
        LogMetadata{{"connected", connected ? "true" : "false"}, {"cliAvailable", cli ? "true" : "false"}});
    m_isLoading = false;
    emit isLoadingChanged();
    emit ready();
}

} // namespace Quenlark
