#include "terminal/TerminalPTYTransport.h"

namespace Quenlark {

QString connectionStateName(TerminalSurfaceConnectionState state) {
    switch (state) {
    case TerminalSurfaceConnectionState::connecting: return QStringLiteral("connecting");
    case TerminalSurfaceConnectionState::connected: return QStringLiteral("connected");
    case TerminalSurfaceConnectionState::reconnecting: return QStringLiteral("reconnecting");
    case TerminalSurfaceConnectionState::disconnected: return QStringLiteral("disconnected");
    }
    return {};
}

bool TerminalPTYTransport::setConnectionState(TerminalSurfaceConnectionState state) {
    // Storing the state before emitting lets a slot that calls connectionState() see the new
    // value.
    if (m_state == state)
        return false;
    m_state = state;
    emit connectionStateChanged(state);
    return true;
}

PlaceholderPTYTransport::PlaceholderPTYTransport(QString banner, QObject *parent)
    : TerminalPTYTransport(parent), m_banner(std::move(banner)) {}

void PlaceholderPTYTransport::start(BytesHandler onBytes, ClosedHandler onClosed) {
    m_onBytes = std::move(onBytes);
    m_onClosed = std::move(onClosed);
    // The handlers are already stored, so a slot that writes on this signal gets its echo, ahead
    // of the banner.
    setConnectionState(TerminalSurfaceConnectionState::connected);
    if (m_onBytes)
        m_onBytes(m_banner.toUtf8());
}

void PlaceholderPTYTransport::write(const QByteArray &bytes) {
    if (m_onBytes)
        m_onBytes(bytes);
}

void PlaceholderPTYTransport::resize(std::uint16_t cols, std::uint16_t rows) {
    if (m_onBytes)
        m_onBytes(QStringLiteral("[resize %1x%2]\r\n").arg(cols).arg(rows).toUtf8());
}

void PlaceholderPTYTransport::reconnect() {
    // Passing through connecting makes a connected transport emit two changes; the handlers stay
    // and the banner is not repeated.
    setConnectionState(TerminalSurfaceConnectionState::connecting);
    setConnectionState(TerminalSurfaceConnectionState::connected);
}

void PlaceholderPTYTransport::stop() {
    // Emitted while the handlers are still set; they are dropped only afterwards.
    setConnectionState(TerminalSurfaceConnectionState::disconnected);
    m_onBytes = nullptr;
    m_onClosed = nullptr;
}

} // namespace Quenlark
