/*
 * Brings a transport's byte stream onto the main thread, batches it and keeps a bounded tail of it
 * beside the connection state, title and directory. attach starts the transport; its chunks are
 * posted to receiveBytes, gather in m_pendingBytes and move to m_recentBytes when the size
 * threshold or the timer causes a flush. stop flushes what is left before it lets the transport
 * go. Listeners get one signal without detail, changed, and read the state again themselves.
 */
#include "terminal/TerminalSurfaceModel.h"

#include <QCoreApplication>

namespace Quenlark {

TerminalSurfaceModel::TerminalSurfaceModel(TerminalCallbacks callbacks, QObject *parent)
    : QObject(parent), m_callbacks(std::move(callbacks)) {
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(coalesceDelayMilliseconds);
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalSurfaceModel::flushPendingBytes);
}

TerminalSurfaceModel::~TerminalSurfaceModel() { QObject::disconnect(m_stateConnection); }

void TerminalSurfaceModel::prepareConnection(bool hasTransport) {
    setClosed(false);
    setConnectionState(hasTransport ? TerminalSurfaceConnectionState::connecting
                                    : TerminalSurfaceConnectionState::disconnected);
}

void TerminalSurfaceModel::attach(TerminalPTYTransport *transport) {
    // State changes the previous transport makes from now on must not overwrite those of the new
    // one.
    QObject::disconnect(m_stateConnection);
    m_transport = transport;
    setClosed(false);
    setConnectionState(TerminalSurfaceConnectionState::connecting);
    if (!transport)
        return;
    const auto deliver = [this](TerminalSurfaceConnectionState state) {
        setConnectionState(state);
        if (state != TerminalSurfaceConnectionState::disconnected)
            setClosed(false);
    };
    // The current value first, then every change, all through the event queue.
    QPointer self(this);
    const TerminalSurfaceConnectionState current = transport->connectionState();
    QMetaObject::invokeMethod(
        this,
        [self, deliver, current] {
            if (self)
                deliver(current);
        },
        Qt::QueuedConnection);
    m_stateConnection =
        connect(transport, &TerminalPTYTransport::connectionStateChanged, this, deliver, Qt::QueuedConnection);
    // Whatever thread calls these closures, they only post to the application object; the model is
    // tested and touched on the main thread, where it may be gone by then.
    transport->start(
        [self](const QByteArray &chunk) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, chunk] {
                    if (self)
                        self->receiveBytes(chunk);
                },
                Qt::QueuedConnection);
        },
        [self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->transportDidClose();
                },
                Qt::QueuedConnection);
        });
}

void TerminalSurfaceModel::stop() {
    QObject::disconnect(m_stateConnection);
    m_flushTimer.stop();
    flushPendingBytes();
    if (m_transport)
        m_transport->stop();
    // With no transport, write, resize and reconnect do nothing until the next attach.
    m_transport = nullptr;
}

void TerminalSurfaceModel::write(const QByteArray &bytes) {
    if (m_transport)
        m_transport->write(bytes);
}

void TerminalSurfaceModel::resize(std::uint16_t cols, std::uint16_t rows) {
    if (m_transport)
        m_transport->resize(cols, rows);
}

void TerminalSurfaceModel::reconnect() {
    if (m_transport)
        m_transport->reconnect();
}

void TerminalSurfaceModel::updateTitle(const QString &title) {
    m_title = title;
    // Emitted for an equal title too, unlike in the state setters below, and before the callback
    // runs.
    emit changed();
    if (m_callbacks.onTitleChange)
        m_callbacks.onTitleChange(title);
}

void TerminalSurfaceModel::updateWorkingDirectory(const QString &path) {
    m_workingDirectory = path;
    emit changed();
    if (m_callbacks.onWorkingDirectoryChange)
        m_callbacks.onWorkingDirectoryChange(path);
}

void TerminalSurfaceModel::ringBell() {
    if (m_callbacks.onBell)
        m_callbacks.onBell();
}

void TerminalSurfaceModel::notifyFocus() {
    if (m_callbacks.onFocus)
        m_callbacks.onFocus();
}

void TerminalSurfaceModel::receiveBytes(const QByteArray &chunk) {
    setClosed(false);
    ++m_incomingChunks;
    m_pendingBytes += chunk;
    // With 4,000 bytes pending, a chunk of 100 makes 4,100 and is published at once instead of
    // waiting for the timer.
    if (m_pendingBytes.size() >= coalesceFlushThresholdBytes) {
        m_flushTimer.stop();
        flushPendingBytes();
    } else if (!m_flushTimer.isActive()) {
        // Started only when idle: the first chunk of a batch sets the deadline and later ones do
        // not push it back, so a steady trickle still gets published.
        m_flushTimer.start();
    }
}

void TerminalSurfaceModel::flushPendingBytes() {
    if (m_pendingBytes.isEmpty())
        return;
    // The buffer is emptied before changed is emitted, so bytes that arrive during a listener's
    // call begin a new batch.
    const QByteArray batch = std::exchange(m_pendingBytes, QByteArray());
    ++m_publishedChunks;
    appendToHistory(batch);
}

void TerminalSurfaceModel::appendToHistory(const QByteArray &batch) {
    const qsizetype current = m_recentBytes.size();
    if (current + batch.size() > recentBytesCap) {
        // 65,000 kept bytes and a batch of 1,000 are 464 over the cap, so the oldest 464 go. A
        // batch of 70,000 on top of 10,000 is 14,464 over, more than is kept, so the history is
        // cleared.
        const qsizetype excess = current + batch.size() - recentBytesCap;
        m_droppedBytes += excess;
        if (excess >= current)
            m_recentBytes.clear();
        else
            m_recentBytes.remove(0, excess);
    }
    m_recentBytes += batch;
    emit changed();
}

void TerminalSurfaceModel::transportDidClose() {
    // Both states are set first, so the exit callback already finds the surface closed and
    // disconnected.
    setClosed(true);
    setConnectionState(TerminalSurfaceConnectionState::disconnected);
    if (m_callbacks.onProcessExited)
        m_callbacks.onProcessExited();
}

void TerminalSurfaceModel::setConnectionState(TerminalSurfaceConnectionState state) {
    if (m_connectionState == state)
        return;
    m_connectionState = state;
    emit changed();
}

void TerminalSurfaceModel::setClosed(bool closed) {
    // receiveBytes calls this for every chunk; without the test each one would emit changed.
    if (m_isClosed == closed)
        return;
    m_isClosed = closed;
    emit changed();
}

} // namespace Quenlark
