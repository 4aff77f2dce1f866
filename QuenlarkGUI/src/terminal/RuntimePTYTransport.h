#pragma once
// RuntimePTYTransport: a terminal of the core runtime's session, attached
// through the session and fed by its pty events. After a failed attach or a
// close it reattaches after 1, 2, 4, 8 and 16 s; a sixth failure in a row
// gives up (state disconnected, onClosed). A successful attach or a manual
// reconnect resets the count. Log lines go to the system log only (category
// terminal). Main thread; the session's events hop here from its thread.

#include "terminal/TerminalPTYTransport.h"

#include "bridge/RuntimePTYSessionProviding.h"

#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

// Waits between retries: calls `fire` on the main thread after the delay
// unless the returned cancel function ran first.
class RuntimePTYSleeper {
public:
    virtual ~RuntimePTYSleeper() = default;
    virtual std::function<void()> schedule(std::chrono::seconds delay, std::function<void()> fire) = 0;
};

class DefaultRuntimePTYSleeper : public RuntimePTYSleeper {
public:
    std::function<void()> schedule(std::chrono::seconds delay, std::function<void()> fire) override;
};

class RuntimePTYTransport : public TerminalPTYTransport {
    Q_OBJECT

public:
    RuntimePTYTransport(std::shared_ptr<RuntimePTYSessionProviding> session, std::string sessionId,
                        std::shared_ptr<RuntimePTYSleeper> sleeper = std::make_shared<DefaultRuntimePTYSleeper>(),
                        QObject *parent = nullptr);
    ~RuntimePTYTransport() override;

    void start(BytesHandler onBytes, ClosedHandler onClosed) override;
    void write(const QByteArray &bytes) override;
    void resize(std::uint16_t cols, std::uint16_t rows) override;
    void reconnect() override;
    void stop() override;

    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool isAttached() const { return m_pty != nullptr; }

private:
    void connectNow(TerminalSurfaceConnectionState state, const std::string &reason);
    void handleEvent(const RuntimeEvent &event);
    void handleRemoteClose(const std::string &reason);
    void scheduleRetry(const std::string &reason);
    void setState(TerminalSurfaceConnectionState state, const std::string &reason);
    void cancelRetry();
    void detachPty();

    std::shared_ptr<RuntimePTYSessionProviding> m_session;
    std::string m_sessionId;
    std::shared_ptr<RuntimePTYSleeper> m_sleeper;
    BytesHandler m_onBytes;
    ClosedHandler m_onClosed;
    std::shared_ptr<RuntimePTYHandle> m_pty;
    std::optional<QUuid> m_listenerToken;
    std::function<void()> m_cancelRetry;
    int m_reconnectAttempts = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> m_pendingSize; // cols, rows
    bool m_started = false;
    bool m_stopping = false;
};

} // namespace Quenlark
