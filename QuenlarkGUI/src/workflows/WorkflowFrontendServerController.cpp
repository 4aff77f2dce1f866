#include "workflows/WorkflowFrontendServerController.h"

#include "foundation/UnicodeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace Quenlark {

namespace {

QString trimmedOptional(const std::optional<std::string> &text) {
    if (!text)
        return {};
    return QString::fromStdString(std::string(trimmedWhitespaceAndNewlines(*text)));
}

// The leader of the server's process group, a small shell of ours between
// the application and the server: told to end (SIGTERM from the controller,
// or from the kernel once the application is gone, however it ended), it
// ends the whole group: SIGTERM, up to a second for the server, then SIGKILL,
// itself included. A server that ends by itself is followed by a SIGTERM to
// what it left in the group, and its exit status is the leader's.
constexpr char groupLeaderScript[] =
    "end_group() { trap '' TERM HUP INT; kill -TERM 0; i=0;"
    " while [ $i -lt 10 ] && kill -0 \"$server\" 2>/dev/null; do sleep 0.1; i=$((i+1)); done;"
    " kill -KILL 0; }\n"
    "trap end_group TERM HUP INT\n"
    "\"$@\" &\n"
    "server=$!\n"
    "wait \"$server\"\n"
    "status=$?\n"
    "trap '' TERM HUP INT\n"
    "kill -TERM 0 2>/dev/null\n"
    "exit $status\n";

// The server runs in a process group of its own (its id is the server's), so
// that ending it ends whatever it started too.
void signalGroup(qint64 group, int signalNumber) {
    if (group > 0)
        ::kill(-static_cast<pid_t>(group), signalNumber);
}

// Ends a server the controller no longer follows: SIGTERM to its group now,
// SIGKILL to the group once the grace period is over (children that outlived
// the server among them), the object deleted once the server is reaped. At
// quit whatever still runs is killed and waited for.
void letGo(QProcess *process) {
    process->disconnect();
    process->setParent(nullptr);
    const qint64 group = process->processId();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, process, [process, group] {
            signalGroup(group, SIGKILL);
            process->kill();
            process->waitForFinished(2000);
        });
    }
    signalGroup(group, SIGTERM);
    process->terminate();
    // Not parented to the process: the group's stragglers go even once it is reaped.
    QTimer::singleShot(WorkflowFrontendServerController::terminateGraceMs, QCoreApplication::instance(),
                       [group] { signalGroup(group, SIGKILL); });
}

// The same, waiting: for the controller's end when no event loop will run
// again.
void endNow(QProcess *process) {
    process->disconnect();
    const qint64 group = process->processId();
    if (process->state() != QProcess::NotRunning) {
        signalGroup(group, SIGTERM);
        process->terminate();
        if (!process->waitForFinished(WorkflowFrontendServerController::terminateGraceMs)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    signalGroup(group, SIGKILL);
    delete process;
}

} // namespace

bool pathLiesInside(const QString &path, const QString &directory) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(directory).canonicalFilePath();
    if (resolved.isEmpty() || root.isEmpty())
        return false;
    return resolved == root || resolved.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

WorkflowFrontendServerController::WorkflowFrontendServerController(WorkflowFrontendDescriptor descriptor,
                                                                   QString workingDirectory, QObject *parent)
    : QObject(parent), m_descriptor(std::move(descriptor)), m_workingDirectory(std::move(workingDirectory)) {
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (QProcess *process = m_process.data()) {
                m_process = nullptr;
                endNow(process);
            }
        });
}

WorkflowFrontendServerController::~WorkflowFrontendServerController() {
    if (QProcess *process = m_process.data()) {
        m_process = nullptr;
        if (QCoreApplication::closingDown())
            endNow(process);
        else
            letGo(process);
    }
}

QString WorkflowFrontendServerController::phaseName() const {
    switch (m_phase) {
    case Phase::starting: return QStringLiteral("starting");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

qint64 WorkflowFrontendServerController::serverProcessId() const { return m_process ? m_process->processId() : 0; }

void WorkflowFrontendServerController::publish(Phase phase, QUrl url, QString message) {
    m_phase = phase;
    m_url = std::move(url);
    m_message = std::move(message);
    emit phaseChanged();
}

void WorkflowFrontendServerController::detach() {
    if (QProcess *process = m_process.data()) {
        m_process = nullptr;
        letGo(process);
    }
}

void WorkflowFrontendServerController::stop() { detach(); }

void WorkflowFrontendServerController::start() {
    detach();
    m_didBecomeReady = false;
    m_buffers[0].clear();
    m_buffers[1].clear();
    m_skipping[0] = m_skipping[1] = false;
    m_collectedErrors.clear();
    publish(Phase::starting);

    const QString script = trimmedOptional(m_descriptor.serverScriptPath);
    if (script.isEmpty()) {
        startStaticEntry();
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), QString::fromLatin1(groupLeaderScript),
                           QStringLiteral("quenlark-frontend"), QStringLiteral("/usr/bin/env"), QStringLiteral("bun"),
                           script, QStringLiteral("--port"), QStringLiteral("0")});
    process->setWorkingDirectory(m_workingDirectory);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The leader is told when the application dies (kill -9 or a crash
    // included); the main thread that forks it lasts as long as the process.
    const pid_t application = ::getpid();
    process->setChildProcessModifier([application] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The application went before the signal was asked for.
        if (::getppid() != application)
            ::_exit(127);
    });
    m_process = process;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { read(process, Stream::out); });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] { read(process, Stream::err); });
    connect(process, &QProcess::finished, this, [this, process](int exitCode) { handleExit(process, exitCode); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleLaunchError(process);
    });
    process->start(QIODevice::ReadOnly);
}

void WorkflowFrontendServerController::startStaticEntry() {
    const QString entry = trimmedOptional(m_descriptor.entryPath);
    if (entry.isEmpty()) {
        publish(Phase::failed, {},
                QStringLiteral("Frontend manifest does not provide a server.ts or static entry path."));
        return;
    }
    if (!QFileInfo::exists(entry)) {
        publish(Phase::failed, {}, QStringLiteral("Frontend entry does not exist: ") + entry);
        return;
    }
    // The page may read files of its bundle only, so the entry must be one.
    if (!pathLiesInside(entry, QString::fromStdString(m_descriptor.frontendDirectoryPath))) {
        publish(Phase::failed, {}, QStringLiteral("Frontend entry lies outside the frontend directory: ") + entry);
        return;
    }
    m_didBecomeReady = true;
    publish(Phase::ready, QUrl::fromLocalFile(entry));
}

void WorkflowFrontendServerController::read(QProcess *process, Stream stream) {
    if (process != m_process)
        return;
    const int index = stream == Stream::out ? 0 : 1;
    QByteArray &buffer = m_buffers[index];
    buffer += stream == Stream::out ? process->readAllStandardOutput() : process->readAllStandardError();
    qsizetype newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(newline);
        buffer.remove(0, newline + 1);
        if (m_skipping[index]) {
            m_skipping[index] = false;
            continue;
        }
        if (line.size() > maxLineBytes)
            continue;
        handleLine(stream, line);
        if (process != m_process)
            return;
    }
    if (buffer.size() > maxLineBytes) {
        buffer.clear();
        m_skipping[index] = true;
    }
}

void WorkflowFrontendServerController::handleLine(Stream stream, const QByteArray &bytes) {
    const QString line = QString::fromUtf8(bytes).trimmed();
    if (line.isEmpty())
        return;
    if (stream == Stream::err) {
        m_collectedErrors.append(line);
        while (m_collectedErrors.size() > maxCollectedErrors)
            m_collectedErrors.removeFirst();
        return;
    }
    const auto number = frontendReadyPort(line.toStdString());
    if (!number)
        return;
    m_didBecomeReady = true;
    const QString address = QStringLiteral("http://127.0.0.1:") + QString::number(*number) +
                            QString::fromStdString(m_descriptor.manifest.normalizedDefaultPath());
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        publish(Phase::failed, {}, QStringLiteral("Frontend address is not a valid URL: ") + address);
        return;
    }
    publish(Phase::ready, url);
}

void WorkflowFrontendServerController::handleExit(QProcess *process, int exitCode) {
    if (process != m_process)
        return;
    // Lines still buffered by the pipe arrive before the exit is acted on.
    read(process, Stream::out);
    read(process, Stream::err);
    if (process != m_process)
        return;
    m_process = nullptr;
    letGo(process);
    if (m_didBecomeReady)
        return;
    QString message;
    if (!m_collectedErrors.isEmpty())
        message = m_collectedErrors.join(u'\n');
    else if (exitCode != 0)
        message = QStringLiteral("Frontend server exited with status %1.").arg(exitCode);
    else
        message = QStringLiteral("Frontend server exited before it became ready.");
    publish(Phase::failed, {}, message);
}

void WorkflowFrontendServerController::handleLaunchError(QProcess *process) {
    if (process != m_process)
        return;
    const QString message = process->errorString();
    m_process = nullptr;
    letGo(process);
    publish(Phase::failed, {}, message);
}

} // namespace Quenlark
