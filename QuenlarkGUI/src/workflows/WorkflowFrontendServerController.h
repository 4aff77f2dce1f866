#pragma once
// WorkflowFrontendServerController: brings one workflow front-end up. With a
// server script it runs `/usr/bin/env bun <server.ts> --port 0` in the
// workspace, under a small group leader of ours that ends the server's
// process group when it is let go or when the application dies (however it
// ends), and waits for the server's ready line on standard output
// ({"type":"ready","port":N}); without one it points at the bundle's static
// entry file, which must lie inside the bundle directory. Phases: starting,
// ready (with the address to show) or failed (with a message); an exit
// before ready fails with the collected standard-error lines or the exit
// status. Only the current server counts: output and exits of a server that
// a restart or stop replaced are dropped. A server that is let go is sent
// SIGTERM, then SIGKILL after a short grace period, and always reaped; none
// outlives the application. Output is bounded: a line over 64 KiB is dropped
// and the last 200 standard-error lines are kept. Main thread only.

#include "workflows/WorkflowFrontend.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QProcess>

namespace Quenlark {

class WorkflowFrontendServerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workflows screen for its App tab")
    // "starting", "ready" or "failed".
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)

public:
    enum class Phase { starting, ready, failed };

    static constexpr qsizetype maxLineBytes = 64 * 1024;
    static constexpr int maxCollectedErrors = 200;
    static constexpr int terminateGraceMs = 1500;

    WorkflowFrontendServerController(WorkflowFrontendDescriptor descriptor, QString workingDirectory,
                                     QObject *parent = nullptr);
    ~WorkflowFrontendServerController() override;

    Phase phase() const { return m_phase; }
    QString phaseName() const;
    QUrl url() const { return m_url; }
    QString message() const { return m_message; }
    const WorkflowFrontendDescriptor &descriptor() const { return m_descriptor; }
    const QStringList &collectedErrors() const { return m_collectedErrors; }
    bool didBecomeReady() const { return m_didBecomeReady; }
    // The current server's process id (its group leader's, which is the
    // group's id); 0 when none runs.
    qint64 serverProcessId() const;

    // Ends whatever runs and begins a fresh run (shown, Restart, Retry).
    Q_INVOKABLE void start();
    // Lets the server go; the phase and the collected lines stay.
    Q_INVOKABLE void stop();

signals:
    void phaseChanged();

private:
    enum class Stream { out, err };

    void publish(Phase phase, QUrl url = {}, QString message = {});
    void startStaticEntry();
    void detach();
    void read(QProcess *process, Stream stream);
    void handleLine(Stream stream, const QByteArray &line);
    void handleExit(QProcess *process, int exitCode);
    void handleLaunchError(QProcess *process);

    WorkflowFrontendDescriptor m_descriptor;
    QString m_workingDirectory;
    Phase m_phase = Phase::starting;
    QUrl m_url;
    QString m_message;
    QPointer<QProcess> m_process;
    QByteArray m_buffers[2];
    bool m_skipping[2] = {false, false}; // the rest of an over-long line is dropped
    QStringList m_collectedErrors;
    bool m_didBecomeReady = false;
};

// Whether `path`, with its links resolved, lies inside `directory` (also
// resolved). False when either does not exist.
bool pathLiesInside(const QString &path, const QString &directory);

} // namespace Quenlark
