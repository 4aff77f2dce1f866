#pragma once
// FileLogWriter: the single owner of the application's JSON-lines log file
// app.log (one LogEntry per line). It appends entries, reads the recent tail
// back, reports statistics, clears the file and keeps it bounded: every 200th
// successful write checks the size, and above 5,000,000 bytes the file is
// rewritten keeping the older half's entries younger than 7 days, the newer
// half, at most 25,000 lines, and at most half the size limit. The file is
// created with mode 0600 and rewritten atomically.
//
// Thread-safe: operations run one at a time. Log calls hand entries over with
// appendInBackground, which never blocks; one writer thread appends them in
// the order received. Failures are never thrown: they show in stats().

#include "foundation/LogEntry.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace Quenlark {

struct LogFileStats {
    std::filesystem::path fileURL;
    std::int64_t sizeBytes = 0;
    std::int64_t entryCount = 0;
    std::int64_t droppedWriteCount = 0;
    std::optional<std::string> lastWriteError;
};

class FileLogWriter {
public:
    static constexpr std::int64_t maxSize = 5'000'000;
    static constexpr std::int64_t maxAgeSeconds = 604'800;
    static constexpr std::size_t maxRotatedLines = 25'000;
    static constexpr std::int64_t sizeCheckInterval = 200;
    // Entries waiting for the writer thread beyond this are dropped (counted),
    // so a stalled disk cannot exhaust memory.
    static constexpr std::size_t maxPendingEntries = 262'144;

    using Clock = Date (*)();

    // Creates `logDir` (mode 0700) and an empty app.log (mode 0600) when
    // missing, removes the temporaries (app.log.XXXXXX) of a rotation that
    // never finished, and opens app.log for appending. Failures leave the handle closed.
    // `clock` gives the current time for the age limit of rotations.
    explicit FileLogWriter(std::filesystem::path logDir, Clock clock = currentDate);
    ~FileLogWriter();
    FileLogWriter(const FileLogWriter &) = delete;
    FileLogWriter &operator=(const FileLogWriter &) = delete;

    // The process-wide writer at defaultLogDirectory(), created on first use
    // and never destroyed; pending entries are written at normal exit.
    static FileLogWriter &shared();
    // $XDG_STATE_HOME/QuenlarkGUI, else ~/.local/state/QuenlarkGUI.
    static std::filesystem::path defaultLogDirectory();

    const std::filesystem::path &logDir() const { return m_logDir; }
    const std::filesystem::path &logFile() const { return m_logFile; }

    // Appends one entry now, on the caller's thread.
    void append(const LogEntry &entry);
    // Queues the entry for the writer thread and returns at once.
    void appendInBackground(LogEntry entry);
    // Blocks until every entry queued so far has been appended.
    void waitForBackgroundAppends();

    // The last `limit` non-empty lines that decode as entries, oldest first,
    // read from the end of the file (a line whose bytes are not all UTF-8 is
    // read with them replaced by U+FFFD).
    std::vector<LogEntry> readRecentEntries(std::int64_t limit);
    // Non-empty lines (undecodable ones included); 0 when unreadable. Counts
    // only what was appended since the last call, unless the file was
    // replaced or cut since.
    std::int64_t countLogLines();
    // Size in bytes; 0 when unavailable.
    std::int64_t logFileSize();
    LogFileStats stats();
    // Empties the file; the counters keep their values.
    void clear();
    // The file's path when it exists.
    std::optional<std::filesystem::path> existingLogFileURL();

    std::int64_t writeCount() const;

private:
    void reopenHandle();
    void closeHandle();
    void flush();
    void recordFailure(std::string text);
    void rotateIfNeeded();
    std::int64_t sizeOnDisk() const;
    void runWorker();
    // Stops the writer thread after the queue drains; with a deadline, gives
    // up waiting (and leaves the thread) when the disk does not keep up.
    void stopWorker(std::optional<std::chrono::milliseconds> deadline);

    const std::filesystem::path m_logDir;
    const std::filesystem::path m_logFile;
    const Clock m_clock;

    // Guarded by m_mutex: the file state and counters.
    mutable std::mutex m_mutex;
    int m_fd = -1;
    bool m_needsLineBreak = false; // a failed write left part of a line
    std::int64_t m_writeCount = 0;
    std::int64_t m_droppedWriteCount = 0;
    std::optional<std::string> m_lastWriteError;
    // What countLogLines has counted: the file (device, inode), how far, the
    // complete non-empty lines so far and whether a line is open at the end.
    struct LineCount {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t offset = 0;
        std::int64_t lines = 0;
        bool lineOpen = false;
    } m_lineCount;

    // Guarded by m_queueMutex: entries waiting for the writer thread.
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<LogEntry> m_queue;
    std::size_t m_inFlight = 0;
    bool m_workerWaiting = false;
    bool m_stopping = false;
    std::thread m_worker;
    std::atomic<std::int64_t> m_queueDropped{0};
};

} // namespace Quenlark
