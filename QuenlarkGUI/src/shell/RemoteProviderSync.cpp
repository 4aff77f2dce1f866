#include "shell/RemoteProviderSync.h"

#include "gateway/QuenlarkClient.h"
#include "remote/RemoteModeStatus.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

QCoro::Task<> checkProviderConnection(QPointer<QuenlarkClient> client, std::function<void()> done) {
    if (client)
        co_await client->checkConnection();
    done();
}

} // namespace

RemoteProviderSync::RemoteProviderSync(QuenlarkClient *client, RemoteModeStatus *remote, Check check, QObject *parent)
    : QObject(parent), m_client(client), m_remote(remote), m_check(std::move(check)) {
    if (!m_check)
        m_check = [client = QPointer(client)](std::function<void()> done) {
            checkProviderConnection(client, std::move(done));
        };
    m_linked = remote ? remote->runtimeProvider() : nullptr;
    if (m_client)
        m_client->setRemoteProvider(m_linked);
    if (remote)
        connect(remote, &RemoteModeStatus::changed, this, &RemoteProviderSync::sync);
}

void RemoteProviderSync::sync() {
    QuenlarkRemoteProvider *provider = m_remote ? m_remote->runtimeProvider() : nullptr;
    if (provider == m_linked)
        return;
    m_linked = provider;
    if (m_client)
        m_client->setRemoteProvider(provider);
    requestCheck();
}

void RemoteProviderSync::requestCheck() {
    if (m_running) {
        m_queued = true;
        return;
    }
    startCheck();
}

void RemoteProviderSync::startCheck() {
    m_running = true;
    ++m_started;
    m_check([self = QPointer(this)] {
        if (!self)
            return;
        self->m_running = false;
        if (std::exchange(self->m_queued, false))
            self->startCheck();
    });
}

} // namespace Quenlark
