#pragma once
// MarkdownFileWatcher: follows one file on disk for a markdown surface and
// reports, through one callback, when its content changes, when it goes away
// (deleted, or renamed away as editors do when they save by writing a new file
// and moving it over), when it comes back and when it has been given up; a
// second callback reports the watcher's own state. It never reads the file.
//
// All its work runs on a thread of its own with inotify: the file is watched
// for writes, deletion and renames; once it has gone, existence checks run
// every `interval` up to `maxAttempts` times, after which the parent directory
// is watched and the file's existence polled every `pollInterval`. Every
// (re)watch, fallback, start and stop advances a generation, so a delayed
// check that was scheduled before does nothing. Both callbacks run on the
// watcher's thread. stop() is synchronous and may be called from any thread,
// a callback included; after it returns no handler acts any more.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace Quenlark {

struct MarkdownFileWatcherRetryPolicy {
    int maxAttempts = 6;
    std::chrono::milliseconds interval{500};
    std::chrono::milliseconds pollInterval{1000};
};

struct MarkdownFileWatcherState {
    enum class Kind { stopped, watchingFile, retrying, watchingDirectory };
    Kind kind = Kind::stopped;
    // The attempt (from 1) while retrying, else 0.
    int attempt = 0;

    static MarkdownFileWatcherState stopped() { return {Kind::stopped, 0}; }
    static MarkdownFileWatcherState watchingFile() { return {Kind::watchingFile, 0}; }
    static MarkdownFileWatcherState retrying(int attempt) { return {Kind::retrying, attempt}; }
    static MarkdownFileWatcherState watchingDirectory() { return {Kind::watchingDirectory, 0}; }
    // "stopped", "watchingFile", "retrying(2)", "watchingDirectory"
    QString text() const;
    friend bool operator==(const MarkdownFileWatcherState &, const MarkdownFileWatcherState &) = default;
};

enum class MarkdownFileWatcherEvent { fileChanged, fileTemporarilyUnavailable, fileReattached, fileUnavailable };

QString markdownFileWatcherEventText(MarkdownFileWatcherEvent event);

// A path with a leading "~" expanded and ".", ".." and repeated separators removed.
QString standardizedPath(const QString &path);

class MarkdownFileWatcherWorker;

class MarkdownFileWatcher {
public:
    using EventHandler = std::function<void(MarkdownFileWatcherEvent)>;
    using StateHandler = std::function<void(const MarkdownFileWatcherState &)>;

    MarkdownFileWatcher(const QString &path, MarkdownFileWatcherRetryPolicy policy, EventHandler onEvent,
                        StateHandler onStateChange);
    // Stops and ends the watcher's thread.
    ~MarkdownFileWatcher();
    MarkdownFileWatcher(const MarkdownFileWatcher &) = delete;
    MarkdownFileWatcher &operator=(const MarkdownFileWatcher &) = delete;

    const QString &path() const { return m_path; }
    // Returns at once; on the watcher's thread watches the file when it
    // exists, else falls back to its directory. May follow stop().
    void start();
    void stop();

private:
    QString m_path;
    QThread *m_thread = nullptr;
    MarkdownFileWatcherWorker *m_worker = nullptr;
};

} // namespace Quenlark
