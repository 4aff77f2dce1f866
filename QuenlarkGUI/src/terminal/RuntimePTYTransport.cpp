/*
 * Keeps a terminal attached to a runtime session and attaches again when the connection drops.
 * start() registers one event listener and calls connectNow(); a failed attach or a close event
 * leads to scheduleRetry(), whose timer calls connectNow() again. Events are queued to the
 * application's thread, where handleEvent() passes on output that belongs to the current handle.
 * m_started and m_stopping guard these paths, so a retry or event that arrives after stop() has no
 * effect.
 */
#include "terminal/RuntimePTYTransport.h"

#include "foundation/SystemLog.h"
#include "terminal/RuntimePTYEnvelope.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace Quenlark {

namespace {

void logLine(SystemLogType type, const std::string &text) {
    static const SystemLogHandle handle(LogCategory::terminal);
    if (handle.isEnabled(type))
        handle.write(type, text);
}

// The payload, or none (logged) when it does not fit.
std::optional<RuntimePTYEnvelope> decodeEnvelope(const std::string &text, bool withBytes,
                                                 const std::string &sessionId) {
    auto envelope = decodeRuntimePTYEnvelope(text, withBytes);
    if (!envelope)
        logLine(SystemLogType::error,
                "terminal event payload decode failed for session " + sessionId + ": not the expected object");
    return envelope;
}

} // namespace

// The timer has no parent: it deletes itself after firing, or the returned function deletes it.
// That function holds a guarded pointer, so calling it after the timer is gone does nothing.
std::function<void()> DefaultRuntimePTYSleeper::schedule(std::chrono::seconds delay, std::function<void()> fire) {
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
        fire();
        timer->deleteLater();
    });
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
    QPointer<QTimer> guard(timer);
    return [guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
}

RuntimePTYTransport::RuntimePTYTransport(std::shared_ptr<RuntimePTYSessionProviding> session, std::string sessionId,
                                         std::shared_ptr<RuntimePTYSleeper> sleeper, QObject *parent)
    : TerminalPTYTransport(parent), m_session(std::move(session)), m_sessionId(std::move(sessionId)),
      m_sleeper(std::move(sleeper)) {}

RuntimePTYTransport::~RuntimePTYTransport() {
    cancelRetry();
    // The token is set only while the listener is registered, so after stop() nothing is removed a
    // second time.
    if (m_listenerToken)
        m_session->removeEventListener(*m_listenerToken);
}

void RuntimePTYTransport::start(BytesHandler onBytes, ClosedHandler onClosed) {
    // A second start() is ignored, its handlers included, until stop() has run.
    if (m_started)
        return;
    m_onBytes = std::move(onBytes);
    m_onClosed = std::move(onClosed);
    m_started = true;
    m_stopping = false;
    m_reconnectAttempts = 0;
    if (!m_listenerToken) {
        QPointer<RuntimePTYTransport> self(this);
        m_listenerToken = m_session->addEventListener([self](const RuntimeEvent &event) {
            // The listener may be called on another thread, so it only copies the event and posts
            // it. The application object is the receiver because this transport may already be
            // deleted by then; `self` is tested in the posted call, on the thread that owns the
            // transport.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, event] {
                    if (self)
                        self->handleEvent(event);
                },
                Qt::QueuedConnection);
        });
    }
    connectNow(TerminalSurfaceConnectionState::connecting, "initial connect");
}

// The one place that attaches. It first drops a waiting retry and the old handle, so there is
// never more than one of either.
void RuntimePTYTransport::connectNow(TerminalSurfaceConnectionState state, const std::string &reason) {
    if (!m_started || m_stopping)
        return;
    cancelRetry();
    detachPty();
    setState(state, reason);
    auto attached = m_session->attachPTY(m_sessionId);
    std::optional<QuenlarkRuntimeError> failure;
    if (attached) {
        m_pty = *attached;
        // Applies the last size given to resize(), which may have come while nothing was attached.
        // If this fails, the whole attempt counts as failed, although the new handle stays in
        // m_pty until a later detachPty().
        if (m_pendingSize) {
            if (auto resized = m_pty->resize(m_pendingSize->first, m_pendingSize->second); !resized)
                failure = resized.error();
        }
    } else {
        failure = attached.error();
    }
    if (!failure) {
        m_reconnectAttempts = 0;
        setState(TerminalSurfaceConnectionState::connected, "PTY attached");
        return;
    }
    logLine(SystemLogType::error, "terminal attach failed for session " + m_sessionId + ": " + failure->description());
    scheduleRetry("attach failed");
}

void RuntimePTYTransport::handleEvent(const RuntimeEvent &event) {
    if (!m_started)
        return;
    if (event.kind == RuntimeEvent::Kind::ptyData) {
        if (!event.text)
            return;
        const auto envelope = decodeEnvelope(*event.text, true, m_sessionId);
        // Output from an earlier attachment can still be in the queue after a reconnect; its
        // handle differs from the current one, so it is dropped.
        if (envelope && m_pty && m_pty->handle() == envelope->handle && m_onBytes)
            m_onBytes(QByteArray::fromStdString(*envelope->bytes));
        return;
    }
    if (event.kind != RuntimeEvent::Kind::ptyClosed)
        return;
    const auto envelope = event.text ? decodeEnvelope(*event.text, false, m_sessionId) : std::nullopt;
    // Without a readable handle the close cannot be matched to an attachment, so it is taken as a
    // close of this terminal.
    if (!envelope) {
        logLine(SystemLogType::error, "terminal PTY closed for session " + m_sessionId);
        return handleRemoteClose("PTY closed");
    }
    // A close of an earlier handle must not tear down the current attachment.
    if (!m_pty || m_pty->handle() != envelope->handle)
        return;
    logLine(SystemLogType::error,
            "terminal PTY closed for session " + m_sessionId + " handle=" + std::to_string(envelope->handle));
    handleRemoteClose("PTY closed");
}

void RuntimePTYTransport::handleRemoteClose(const std::string &reason) {
    if (!m_started || m_stopping)
        return;
    // The retries are already used up here. Going on would reach scheduleRetry() with the same
    // count and call m_onClosed once more.
    if (!m_pty && connectionState() == TerminalSurfaceConnectionState::disconnected)
        return;
    detachPty();
    scheduleRetry(reason);
}

void RuntimePTYTransport::scheduleRetry(const std::string &reason) {
    if (!m_started || m_stopping)
        return;
    // The count runs from 0, while the log and the state reason show it plus one: with a count of
    // 3 the delay is 1 << 3 = 8 s, shown as attempt 4. Once it is 5, no timer is started.
    const int attempt = m_reconnectAttempts;
    if (attempt > 4) {
        setState(TerminalSurfaceConnectionState::disconnected, "retry budget exhausted");
        if (m_onClosed)
            m_onClosed();
        return;
    }
    m_reconnectAttempts = attempt + 1;
    const auto delay = std::chrono::seconds(std::min(1 << attempt, 30));
    setState(TerminalSurfaceConnectionState::reconnecting, reason + ", retry " + std::to_string(attempt + 1));
    logLine(SystemLogType::info, "terminal reconnect scheduled for session " + m_sessionId + " attempt=" +
                                     std::to_string(attempt + 1) + " delay=" + std::to_string(delay.count()) + "s");
    // A close can arrive while a retry is already waiting; the new timer replaces the old one, so
    // two never run side by side.
    cancelRetry();
    QPointer<RuntimePTYTransport> self(this);
    m_cancelRetry = m_sleeper->schedule(delay, [self, attempt] {
        if (!self || !self->m_started || self->m_stopping)
            return;
        // This timer has fired, so its cancel function is dropped before connectNow() would call
        // it.
        self->m_cancelRetry = nullptr;
        self->connectNow(TerminalSurfaceConnectionState::reconnecting, "retry " + std::to_string(attempt + 1));
    });
}

void RuntimePTYTransport::write(const QByteArray &bytes) {
    if (!m_started || !m_pty)
        return;
    // A failed write is only logged: the bytes are not kept for later, and no reconnect starts
    // from here.
    if (auto written = m_pty->write(std::string_view(bytes.constData(), std::size_t(bytes.size()))); !written)
        logLine(SystemLogType::error,
                "terminal write failed for session " + m_sessionId + ": " + written.error().description());
}

void RuntimePTYTransport::resize(std::uint16_t cols, std::uint16_t rows) {
    // Stored before the test below, so a size set before start() or between attachments reaches
    // the next handle.
    m_pendingSize = std::pair(cols, rows);
    if (!m_started || !m_pty)
        return;
    if (auto resized = m_pty->resize(cols, rows); !resized)
        logLine(SystemLogType::error,
                "terminal resize failed for session " + m_sessionId + ": " + resized.error().description());
}

// Also works after the retries have run out, since giving up leaves m_started true. A live
// attachment is detached and made anew.
void RuntimePTYTransport::reconnect() {
    if (!m_started)
        return;
    m_reconnectAttempts = 0;
    cancelRetry();
    connectNow(TerminalSurfaceConnectionState::connecting, "manual reconnect");
}

void RuntimePTYTransport::stop() {
    if (!m_started && !m_listenerToken)
        return;
    // Both flags change before anything is taken down, so a call that comes back in during the
    // steps below finds the transport stopped. m_stopping stays true until the next start().
    m_stopping = true;
    m_started = false;
    cancelRetry();
    if (m_listenerToken) {
        m_session->removeEventListener(*m_listenerToken);
        m_listenerToken.reset();
    }
    detachPty();
    setState(TerminalSurfaceConnectionState::disconnected, "transport stopped");
    m_onBytes = nullptr;
    m_onClosed = nullptr;
}

void RuntimePTYTransport::setState(TerminalSurfaceConnectionState state, const std::string &reason) {
    if (setConnectionState(state))
        logLine(SystemLogType::info, "terminal state -> " + connectionStateName(state).toStdString() + " for session " +
                                         m_sessionId + ": " + reason);
}

void RuntimePTYTransport::cancelRetry() {
    // The member is emptied before the call, so a second cancelRetry() finds nothing to cancel.
    if (auto cancel = std::exchange(m_cancelRetry, nullptr))
        cancel();
}

void RuntimePTYTransport::detachPty() {
    // m_pty is already empty while detach() runs, so the same handle is not detached twice.
    if (auto pty = std::exchange(m_pty, nullptr))
        pty->detach();
}

} // namespace Quenlark
