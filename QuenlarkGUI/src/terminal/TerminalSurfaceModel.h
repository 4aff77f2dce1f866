#pragma once
// TerminalSurfaceModel: the main-thread state of a terminal surface whose
// output comes from a byte transport. Output is batched (a batch at most every
// 16 ms, at once from 4,096 pending bytes) into a history of the newest
// 65,536 bytes (a longer batch is kept whole); input, size and reconnects go
// to the transport; surface events (close, exit, focus, title, directory,
// notification, bell) go to the callbacks. Main thread.

#include "terminal/TerminalCallbacks.h"
#include "terminal/TerminalPTYTransport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace Quenlark {

class TerminalSurfaceModel : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype recentBytesCap = 65536;
    static constexpr int coalesceDelayMilliseconds = 16;
    static constexpr qsizetype coalesceFlushThresholdBytes = 4096;

    explicit TerminalSurfaceModel(TerminalCallbacks callbacks = {}, QObject *parent = nullptr);
    ~TerminalSurfaceModel() override;

    const QString &title() const { return m_title; }
    const QString &workingDirectory() const { return m_workingDirectory; }
    bool isClosed() const { return m_isClosed; }
    TerminalSurfaceConnectionState connectionState() const { return m_connectionState; }
    const QByteArray &recentBytes() const { return m_recentBytes; }
    qint64 debugIncomingChunkCount() const { return m_incomingChunks; }
    qint64 debugPublishedChunkCount() const { return m_publishedChunks; }
    qint64 debugDroppedByteCount() const { return m_droppedBytes; }
    TerminalCallbacks &callbacks() { return m_callbacks; }
    TerminalPTYTransport *transport() const { return m_transport; }

    void prepareConnection(bool hasTransport);
    void attach(TerminalPTYTransport *transport);
    // Publishes what is pending, then stops and forgets the transport.
    void stop();
    void write(const QByteArray &bytes);
    void resize(std::uint16_t cols, std::uint16_t rows);
    void reconnect();
    void updateTitle(const QString &title);
    void updateWorkingDirectory(const QString &path);
    void ringBell();
    void notifyFocus();

signals:
    void changed();

private:
    void receiveBytes(const QByteArray &chunk);
    void flushPendingBytes();
    void appendToHistory(const QByteArray &batch);
    void transportDidClose();
    void setConnectionState(TerminalSurfaceConnectionState state);
    void setClosed(bool closed);

    QString m_title;
    QString m_workingDirectory;
    bool m_isClosed = false;
    TerminalSurfaceConnectionState m_connectionState = TerminalSurfaceConnectionState::disconnected;
    QByteArray m_recentBytes;
    QByteArray m_pendingBytes;
    QTimer m_flushTimer;
    qint64 m_incomingChunks = 0;
    qint64 m_publishedChunks = 0;
    qint64 m_droppedBytes = 0;
    TerminalCallbacks m_callbacks;
    QPointer<TerminalPTYTransport> m_transport;
    QMetaObject::Connection m_stateConnection;
};

} // namespace Quenlark
