#pragma once
// TerminalPTYTransport: carries a terminal surface's bytes between its model
// and a terminal that runs elsewhere. connectionStateChanged fires on every
// change (equal values in a row are not repeated). Main thread.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace Quenlark {

enum class TerminalSurfaceConnectionState { connecting, connected, reconnecting, disconnected };
QString connectionStateName(TerminalSurfaceConnectionState state);

class TerminalPTYTransport : public QObject {
    Q_OBJECT

public:
    using BytesHandler = std::function<void(const QByteArray &)>;
    using ClosedHandler = std::function<void()>;

    using QObject::QObject;

    TerminalSurfaceConnectionState connectionState() const { return m_state; }
    // Begins; `onBytes` takes each chunk of output, `onClosed` runs when the transport gives up.
    virtual void start(BytesHandler onBytes, ClosedHandler onClosed) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    virtual void resize(std::uint16_t cols, std::uint16_t rows) = 0;
    virtual void reconnect() = 0;
    // Stops, detaches and drops the handlers.
    virtual void stop() = 0;

signals:
    void connectionStateChanged(Quenlark::TerminalSurfaceConnectionState state);

protected:
    // True when the state changed.
    bool setConnectionState(TerminalSurfaceConnectionState state);

private:
    TerminalSurfaceConnectionState m_state = TerminalSurfaceConnectionState::disconnected;
};

// A transport without a remote end: shows a banner and echoes input.
class PlaceholderPTYTransport : public TerminalPTYTransport {
    Q_OBJECT

public:
    explicit PlaceholderPTYTransport(QString banner, QObject *parent = nullptr);
    void start(BytesHandler onBytes, ClosedHandler onClosed) override;
    void write(const QByteArray &bytes) override;
    void resize(std::uint16_t cols, std::uint16_t rows) override;
    void reconnect() override;
    void stop() override;

private:
    QString m_banner;
    BytesHandler m_onBytes;
    ClosedHandler m_onClosed;
};

} // namespace Quenlark
