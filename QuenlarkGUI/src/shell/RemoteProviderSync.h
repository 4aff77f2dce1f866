#pragma once
// RemoteProviderSync: keeps one window's engine client linked to the runtime
// provider that remote mode publishes. On each change notice of remote mode
// the provider is read again; only when it differs from the linked one is the
// client re-linked and its connection checked again. One check runs at a
// time and at most one more waits behind it, so a burst of changes while a
// check runs costs a single further check, which reads the provider linked
// last. Main thread.

#include <QObject>
#include <QPointer>

#include <functional>

namespace Quenlark {

class QuenlarkClient;
class QuenlarkRemoteProvider;
class RemoteModeStatus;

class RemoteProviderSync : public QObject {
    Q_OBJECT

public:
    // Starts one connection check and calls `done` when it has finished.
    using Check = std::function<void(std::function<void()> done)>;

    // Links the client to the provider remote mode publishes now (no check).
    // `check` null runs QuenlarkClient::checkConnection on the client.
    RemoteProviderSync(QuenlarkClient *client, RemoteModeStatus *remote, Check check = {}, QObject *parent = nullptr);

    // Remote mode changed: re-links and checks when the provider changed.
    void sync();

    QuenlarkRemoteProvider *linkedProvider() const { return m_linked; }
    bool checkRunning() const { return m_running; }
    bool checkQueued() const { return m_queued; }
    int checksStarted() const { return m_started; }

private:
    void requestCheck();
    void startCheck();

    QPointer<QuenlarkClient> m_client;
    QPointer<RemoteModeStatus> m_remote;
    Check m_check;
    QuenlarkRemoteProvider *m_linked = nullptr; // compared only, never dereferenced
    bool m_running = false;
    bool m_queued = false;
    int m_started = 0;
};

} // namespace Quenlark
