#include "surfaces/MarkdownFileWatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

QString MarkdownFileWatcherState::text() const {
    switch (kind) {
    case Kind::stopped: return QStringLiteral("stopped");
    case Kind::watchingFile: return QStringLiteral("watchingFile");
    case Kind::retrying: return QStringLiteral("retrying(%1)").arg(attempt);
    case Kind::watchingDirectory: return QStringLiteral("watchingDirectory");
    }
    return {};
}

QString markdownFileWatcherEventText(MarkdownFileWatcherEvent event) {
    switch (event) {
    case MarkdownFileWatcherEvent::fileChanged: return QStringLiteral("fileChanged");
    case MarkdownFileWatcherEvent::fileTemporarilyUnavailable: return QStringLiteral("fileTemporarilyUnavailable");
    case MarkdownFileWatcherEvent::fileReattached: return QStringLiteral("fileReattached");
    case MarkdownFileWatcherEvent::fileUnavailable: return QStringLiteral("fileUnavailable");
    }
    return {};
}

QString standardizedPath(const QString &path) {
    QString expanded = path;
    if (expanded == u'~' || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    return expanded.isEmpty() ? expanded : QDir::cleanPath(expanded);
}

// Lives on the watcher's thread; every member below is touched only there.
class MarkdownFileWatcherWorker : public QObject {
public:
    MarkdownFileWatcherWorker(QString path, MarkdownFileWatcherRetryPolicy policy,
                              MarkdownFileWatcher::EventHandler onEvent,
                              MarkdownFileWatcher::StateHandler onStateChange)
        : m_path(std::move(path)), m_directory(QFileInfo(m_path).path()), m_policy(policy),
          m_onEvent(std::move(onEvent)), m_onStateChange(std::move(onStateChange)) {}

    void start() {
        ensureResources();
        m_stopped = false;
        ++m_generation;
        if (fileExists())
            watchFile();
        else
            fallBackToDirectory();
    }

    void stop() {
        m_stopped = true;
        ++m_generation;
        cancelSource();
        if (m_retryTimer)
            m_retryTimer->stop();
        if (m_pollTimer)
            m_pollTimer->stop();
        report(MarkdownFileWatcherState::stopped());
    }

    // Stops, then drops every resource; the worker is done afterwards.
    void shutdown() {
        if (!m_stopped)
            stop();
        delete m_notifier;
        m_notifier = nullptr;
        delete m_retryTimer;
        m_retryTimer = nullptr;
        delete m_pollTimer;
        m_pollTimer = nullptr;
        if (m_inotify >= 0)
            ::close(m_inotify);
        m_inotify = -1;
    }

private:
    enum class Source { none, file, directory };

    void ensureResources() {
        if (m_inotify >= 0)
            return;
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0) {
            m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        }
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        m_retryTimer->setTimerType(Qt::PreciseTimer);
        connect(m_retryTimer, &QTimer::timeout, this, [this] { checkRetry(m_retryGeneration, m_retryAttempt); });
        m_pollTimer = new QTimer(this);
        m_pollTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pollTimer, &QTimer::timeout, this, [this] {
            if (!m_stopped && fileExists()) {
                watchFile();
                m_onEvent(MarkdownFileWatcherEvent::fileReattached);
            }
        });
    }

    bool fileExists() const {
        struct stat info {};
        return ::stat(QFile::encodeName(m_path).constData(), &info) == 0;
    }

    void report(const MarkdownFileWatcherState &state) { m_onStateChange(state); }

    void cancelSource() {
        if (m_watch >= 0 && m_inotify >= 0)
            inotify_rm_watch(m_inotify, m_watch);
        m_watch = -1;
        m_source = Source::none;
    }

    void watchFile() {
        if (m_stopped)
            return;
        ++m_generation;
        cancelSource();
        m_retryTimer->stop();
        m_pollTimer->stop();
        const QByteArray path = QFile::encodeName(m_path);
        struct stat info {};
        const int watch = m_inotify < 0 ? -1
                                        : inotify_add_watch(m_inotify, path.constData(),
                                                            IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        if (watch < 0 || ::stat(path.constData(), &info) != 0) {
            if (watch >= 0)
                inotify_rm_watch(m_inotify, watch);
            fallBackToDirectory();
            return;
        }
        m_watch = watch;
        m_source = Source::file;
        m_device = info.st_dev;
        m_inode = info.st_ino;
        report(MarkdownFileWatcherState::watchingFile());
    }

    // Unlinking a file that someone still holds open gives only IN_ATTRIB
    // (its link count changed); the path then names nothing, or another file.
    bool pathLostFile() const {
        struct stat info {};
        if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
            return true;
        return info.st_dev != m_device || info.st_ino != m_inode;
    }

    void readEvents() {
        std::array<char, 8192> buffer{};
        uint32_t mask = 0;
        for (;;) {
            const ssize_t count = ::read(m_inotify, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            for (ssize_t offset = 0; offset < count;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + offset);
                if (event->wd == m_watch)
                    mask |= event->mask;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (m_stopped || !mask || m_source == Source::none)
            return;
        if (m_source == Source::directory)
            handleDirectoryEvent();
        else
            handleFileEvent(mask);
    }

    void handleFileEvent(uint32_t mask) {
        const bool gone = (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) ||
                          ((mask & IN_ATTRIB) && pathLostFile());
        if (gone) {
            m_onEvent(MarkdownFileWatcherEvent::fileTemporarilyUnavailable);
            cancelSource();
            scheduleRetry(1, m_generation + 1);
        } else if (mask & IN_MODIFY) {
            m_onEvent(MarkdownFileWatcherEvent::fileChanged);
        }
    }

    void handleDirectoryEvent() {
        if (fileExists()) {
            watchFile();
            m_onEvent(MarkdownFileWatcherEvent::fileReattached);
        }
    }

    void scheduleRetry(int attempt, quint64 generation) {
        if (m_stopped)
            return;
        m_generation = generation;
        report(MarkdownFileWatcherState::retrying(attempt));
        m_retryGeneration = generation;
        m_retryAttempt = attempt;
        m_retryTimer->start(m_policy.interval);
    }

    void checkRetry(quint64 generation, int attempt) {
        if (m_stopped || generation != m_generation)
            return;
        if (fileExists()) {
            watchFile();
            m_onEvent(MarkdownFileWatcherEvent::fileReattached);
        } else if (attempt < m_policy.maxAttempts) {
            scheduleRetry(attempt + 1, generation);
        } else {
            fallBackToDirectory();
        }
    }

    void fallBackToDirectory() {
        if (m_stopped)
            return;
        ++m_generation;
        cancelSource();
        watchDirectory();
        m_pollTimer->start(m_policy.pollInterval);
        report(MarkdownFileWatcherState::watchingDirectory());
        m_onEvent(MarkdownFileWatcherEvent::fileUnavailable);
    }

    // Without a directory to watch, polling alone finds the file again.
    void watchDirectory() {
        if (m_directory.isEmpty() || m_inotify < 0)
            return;
        const int watch =
            inotify_add_watch(m_inotify, QFile::encodeName(m_directory).constData(),
                              IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR);
        if (watch < 0)
            return;
        m_watch = watch;
        m_source = Source::directory;
    }

    const QString m_path;
    const QString m_directory;
    const MarkdownFileWatcherRetryPolicy m_policy;
    const MarkdownFileWatcher::EventHandler m_onEvent;
    const MarkdownFileWatcher::StateHandler m_onStateChange;

    int m_inotify = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retryTimer = nullptr;
    QTimer *m_pollTimer = nullptr;
    int m_watch = -1;
    Source m_source = Source::none;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    quint64 m_generation = 0;
    quint64 m_retryGeneration = 0;
    int m_retryAttempt = 0;
    bool m_stopped = false;
};

MarkdownFileWatcher::MarkdownFileWatcher(const QString &path, MarkdownFileWatcherRetryPolicy policy,
                                         EventHandler onEvent, StateHandler onStateChange)
    : m_path(standardizedPath(path)) {
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("markdown-file-watch"));
    m_worker = new MarkdownFileWatcherWorker(m_path, policy, std::move(onEvent), std::move(onStateChange));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

MarkdownFileWatcher::~MarkdownFileWatcher() {
    if (QThread::currentThread() == m_thread) {
        // Released from one of its own callbacks: the thread cannot wait for
        // itself, so it ends and cleans up once this call has returned.
        m_worker->shutdown();
        QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->quit();
        return;
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void MarkdownFileWatcher::start() {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->start(); }, Qt::QueuedConnection);
}

void MarkdownFileWatcher::stop() {
    if (QThread::currentThread() == m_thread)
        m_worker->stop();
    else
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
}

} // namespace Quenlark
