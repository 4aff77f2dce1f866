/*
 * Keeps a log file of one JSON entry per line, written either directly by the caller or by a
 * worker thread that drains a queue. The worker takes the whole queue under m_queueMutex, then
 * passes each entry to append, which takes m_mutex for the file handle, the counters and the last
 * error. At intervals append flushes the file and shortens it when it has grown too large. The
 * handle helpers, flush, recordFailure and rotateIfNeeded take no lock themselves and rely on the
 * caller holding m_mutex. Readers open the file on their own descriptors.
 */
#include "foundation/FileLogWriter.h"

#include "foundation/UnicodeText.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace fs = std::filesystem;

namespace {

std::string errorText(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may not be in `buffer`.
    return strerror_r(error, buffer, sizeof buffer);
}

// Creates each missing directory of the path with mode 0700.
void createDirectories(const fs::path &path) {
    std::error_code error;
    // The recursion ends at the first directory that exists, or at the empty parent of a relative
    // path. A failed mkdir is not reported here; it shows later, when the log file cannot be
    // opened.
    if (path.empty() || fs::is_directory(path, error))
        return;
    createDirectories(path.parent_path());
    ::mkdir(path.c_str(), 0700);
}

std::optional<std::string> readWholeFile(const fs::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // Reads until end of file, whatever fstat said, since the size only serves to reserve memory.
    // A read error returns nothing instead of the part read so far, so a rotation cannot rewrite
    // the log from half of its lines.
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

// write may take fewer bytes than offered, so the rest is offered again until all are out.
// `written` is valid on failure too: append uses it to tell whether part of a line reached the
// file.
bool writeAll(int fd, const char *data, std::size_t size, std::size_t &written) {
    written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, data + written, size - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Replaces the file's content as a whole (temp file, fsync, rename); mode 0600.
// Returns the error text on failure.
std::optional<std::string> writeFileAtomically(const fs::path &path, const std::string &content) {
    // The temporary lies beside the target because rename cannot cross file systems. mkostemp
    // replaces the six X in place, so templatePath then holds the real name.
    std::string templatePath = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(templatePath.data(), O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    std::size_t written = 0;
    // The data is synced before the rename, so that after a crash the name does not point to
    // content that had not reached the disk.
    if (!writeAll(fd, content.data(), content.size(), written) || ::fsync(fd) != 0) {
        // Saved at once, because close and unlink may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(templatePath.c_str());
        return errorText(error);
    }
    ::close(fd);
    if (::rename(templatePath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(templatePath.c_str());
        return errorText(error);
    }
    return std::nullopt;
}

// Calls `visit` with each non-empty line, in file order.
template <typename Visit> void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    // Without a final newline the last line ends at text.size(), and `start` then passes the end,
    // which stops the loop. The text "a\n\nb" gives "a" and "b". The views point into `text` and
    // are valid only as long as it is.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// The last `limit` non-empty lines of the file, oldest first, read back from
// its end a block at a time, so a huge file costs no more than the lines
// taken. At most maxTailBytes are read; a line that reaches past them is
// left out.
std::vector<std::string> readLastLines(const fs::path &path, std::size_t limit) {
    constexpr std::int64_t blockBytes = 65536;
    constexpr std::int64_t maxTailBytes = 64 * 1024 * 1024;
    std::vector<std::string> reversed;
    // O_NONBLOCK keeps the open from hanging if the name belongs to a FIFO; the regular-file check
    // below then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return reversed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return reversed;
    }
    std::int64_t position = info.st_size;
    std::int64_t readBytes = 0;
    std::string carry; // the start of a line whose beginning is further back
    bool failed = false;
    while (position > 0 && reversed.size() < limit && readBytes < maxTailBytes) {
        const std::int64_t start = std::max<std::int64_t>(0, position - blockBytes);
        std::string chunk(static_cast<std::size_t>(position - start), '\0');
        std::size_t held = 0;
        while (held < chunk.size()) {
            const ssize_t count = ::pread(fd, chunk.data() + held, chunk.size() - held, start + std::int64_t(held));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            held += std::size_t(count);
        }
        // A short block means a read error or a file that was cut meanwhile. The lines already
        // found are still returned, but the carried piece is not, as its beginning is unknown.
        if (held < chunk.size()) {
            failed = true;
            break;
        }
        readBytes += std::int64_t(chunk.size());
        position = start;
        // Joins a line split by the block border. With 5-byte blocks, "ab\ncd\n" is read as
        // "b\ncd\n" first, which yields "cd" and carries "b"; the next block "a" plus the carry
        // makes "ab".
        chunk += carry;
        std::size_t end = chunk.size();
        while (reversed.size() < limit) {
            // The search starts just before `end`, the newline found last. At 0 there is nothing
            // left, and `end - 1` would wrap around and search the whole chunk again.
            const std::size_t newline = end == 0 ? std::string::npos : chunk.rfind('\n', end - 1);
            if (newline == std::string::npos)
                break;
            if (end > newline + 1)
                reversed.emplace_back(chunk, newline + 1, end - newline - 1);
            end = newline;
        }
        carry.assign(chunk, 0, end);
    }
    ::close(fd);
    // What is carried is a complete line only when the start of the file was reached.
    if (!failed && position == 0 && reversed.size() < limit && !carry.empty())
        reversed.push_back(std::move(carry));
    return {std::make_move_iterator(reversed.rbegin()), std::make_move_iterator(reversed.rend())};
}

// Whether `name` is one of writeFileAtomically's temporaries of `fileName`:
// the name, a dot and mkostemp's six letters or digits.
bool isTemporaryOf(std::string_view name, std::string_view fileName) {
    // The 7 is the dot plus six characters: "app.log" has 7, "app.log.a1B2c3" has 14. Comparing
    // sizes first also keeps the index of the dot within `name`.
    if (name.size() != fileName.size() + 7 || !name.starts_with(fileName) || name[fileName.size()] != '.')
        return false;
    for (const char c : name.substr(fileName.size() + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Removes the temporaries a rotation left behind when the process died
// between creating and renaming them.
void removeStaleTemporaries(const fs::path &file) {
    std::error_code error;
    const std::string fileName = file.filename().string();
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
        if (isTemporaryOf(it->path().filename().string(), fileName) && it->is_regular_file(error))
            ::unlink(it->path().c_str());
    }
}

} // namespace

FileLogWriter::FileLogWriter(fs::path logDir, Clock clock)
    : m_logDir(std::move(logDir)), m_logFile(m_logDir / "app.log"), m_clock(clock) {
    // The directory must exist before the file can be created in it. If either fails, construction
    // still succeeds with m_fd at -1, and append tries to open the file again.
    createDirectories(m_logDir);
    removeStaleTemporaries(m_logFile);
    // Created exclusively so an existing file keeps its content and mode.
    const int fd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    std::lock_guard lock(m_mutex);
    reopenHandle();
}

FileLogWriter::~FileLogWriter() {
    // Without a deadline this waits until the queue is written. It must come before the handle is
    // closed and without m_mutex held, because the worker's append needs both.
    stopWorker(std::nullopt);
    std::lock_guard lock(m_mutex);
    closeHandle();
}

fs::path FileLogWriter::defaultLogDirectory() {
    const char *stateHome = std::getenv("XDG_STATE_HOME");
    // Only an absolute path is accepted; otherwise the directory is built from HOME, then from the
    // user's passwd entry, and finally from /tmp.
    if (stateHome && stateHome[0] == '/')
        return fs::path(stateHome) / "QuenlarkGUI";
    fs::path home;
    if (const char *homeVariable = std::getenv("HOME"); homeVariable && homeVariable[0] == '/') {
        home = homeVariable;
    } else {
        struct passwd entry {};
        struct passwd *result = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
            home = result->pw_dir;
        else
            home = "/tmp";
    }
    return home / ".local" / "state" / "QuenlarkGUI";
}

FileLogWriter &FileLogWriter::shared() {
    // The instance is not deleted, so a worker that was detached at exit, or code that still logs
    // then, finds a live object.
    static FileLogWriter *const writer = [] {
        auto *created = new FileLogWriter(defaultLogDirectory());
        // Write what is still queued at a normal exit, but never hang the exit
        // on a stalled disk.
        std::atexit([] { FileLogWriter::shared().stopWorker(std::chrono::milliseconds(2000)); });
        return created;
    }();
    return *writer;
}

void FileLogWriter::reopenHandle() {
    closeHandle();
    m_fd = ::open(m_logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void FileLogWriter::closeHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FileLogWriter::flush() {
    if (m_fd >= 0)
        ::fdatasync(m_fd);
}

void FileLogWriter::recordFailure(std::string text) {
    ++m_droppedWriteCount;
    m_lastWriteError = std::move(text);
}

std::int64_t FileLogWriter::sizeOnDisk() const {
    struct stat info {};
    if (::stat(m_logFile.c_str(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

void FileLogWriter::append(const LogEntry &entry) {
    std::string line;
    // Encoding happens before the lock is taken, so it holds up no other thread. An entry that
    // cannot be encoded is counted as dropped, and the exception does not reach the caller.
    try {
        line = entry.jsonLine();
    } catch (...) {
        std::lock_guard lock(m_mutex);
        recordFailure("failed to encode log entry");
        return;
    }
    line += '\n';

    std::lock_guard lock(m_mutex);
    // The handle may be closed here after a failed write or a rotation that could not read the
    // file; opening it again lets logging recover without outside help.
    if (m_fd < 0)
        reopenHandle();
    if (m_fd < 0) {
        recordFailure("failed to open log file");
        return;
    }
    // Ends the partial line left by a failed write. That fragment then stands as a line of its own
    // instead of spoiling this entry.
    if (m_needsLineBreak)
        line.insert(line.begin(), '\n');
    std::size_t written = 0;
    if (!writeAll(m_fd, line.data(), line.size(), written)) {
        const int error = errno;
        // Part of the line may be on disk: the next write starts a fresh line.
        if (written > 0)
            m_needsLineBreak = true;
        recordFailure(errorText(error));
        closeHandle();
        return;
    }
    m_needsLineBreak = false;
    m_lastWriteError.reset();
    ++m_writeCount;
    // Only successful writes count towards the interval, so the file can exceed its limit between
    // two checks. This spares a sync and a stat on each entry.
    if (m_writeCount % sizeCheckInterval == 0) {
        flush();
        rotateIfNeeded();
    }
}

void FileLogWriter::rotateIfNeeded() {
    const std::int64_t size = sizeOnDisk();
    if (size <= maxSize)
        return;
    // The rewrite puts a new file under this name. A handle kept open would go on appending to the
    // old one, which no longer has a name.
    closeHandle();
    const std::optional<std::string> content = readWholeFile(m_logFile);
    if (!content)
        return; // the next append opens the file again

    const Date cutoff = m_clock() - std::chrono::seconds(maxAgeSeconds);
    std::vector<std::string_view> lines;
    forEachLine(*content, [&lines](std::string_view line) { lines.push_back(line); });
    // Age is tested only in the older half; the newer half is kept whatever its timestamps. Of 5
    // lines, the first 2 are tested and the last 3 stay. Lines in the older half that cannot be
    // parsed are dropped as well.
    const std::size_t olderHalf = lines.size() / 2;
    std::vector<std::string_view> selected;
    selected.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < olderHalf) {
            const auto entry = LogEntry::fromJSONLine(lines[i]);
            if (!entry || entry->timestamp <= cutoff)
                continue;
        }
        selected.push_back(lines[i]);
    }
    std::size_t first = selected.size() > maxRotatedLines ? selected.size() - maxRotatedLines : 0;
    // The file must not stay above its limit: when the kept lines are still
    // too large, keep the newest ones that fill half of it.
    std::int64_t keptBytes = 0;
    for (std::size_t i = first; i < selected.size(); ++i)
        keptBytes += static_cast<std::int64_t>(selected[i].size()) + 1;
    // Cutting down to half the limit, not just below it, leaves room to grow before the next
    // rewrite is due.
    if (keptBytes > maxSize) {
        while (first < selected.size() && keptBytes > maxSize / 2) {
            keptBytes -= static_cast<std::int64_t>(selected[first].size()) + 1;
            ++first;
        }
    }
    std::string rewritten;
    rewritten.reserve(static_cast<std::size_t>(keptBytes) + 1);
    for (std::size_t i = first; i < selected.size(); ++i) {
        if (i > first)
            rewritten += '\n';
        rewritten += selected[i];
    }
    // The closing newline lets the next append start on a line of its own. When no line is kept
    // the file holds just this newline, which the readers skip as an empty line.
    rewritten += '\n';
    writeFileAtomically(m_logFile, rewritten);
    reopenHandle();
}

std::vector<LogEntry> FileLogWriter::readRecentEntries(std::int64_t limit) {
    std::lock_guard lock(m_mutex);
    flush();
    if (limit <= 0)
        return {};
    // The limit applies to lines, before parsing, so the result can hold fewer entries than asked
    // for when some lines cannot be parsed.
    const std::vector<std::string> lines = readLastLines(m_logFile, static_cast<std::size_t>(limit));
    std::vector<LogEntry> entries;
    entries.reserve(lines.size());
    for (const std::string &line : lines) {
        auto entry = LogEntry::fromJSONLine(line);
        // A line spoilt by bytes that are not UTF-8 is shown with them
        // replaced (U+FFFD marks each), not left out.
        if (!entry && !isValidUtf8(line))
            entry = LogEntry::fromJSONLine(QString::fromUtf8(line.data(), qsizetype(line.size())).toStdString());
        if (entry)
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::int64_t FileLogWriter::countLogLines() {
    std::lock_guard lock(m_mutex);
    flush();
    const int fd = ::open(m_logFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_lineCount = {};
        return 0;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_lineCount = {};
        return 0;
    }
    // Counted again from the start when the file was replaced (a rotation,
    // clear) or cut; else only what was appended since the last count.
    if (info.st_dev != m_lineCount.device || info.st_ino != m_lineCount.inode || info.st_size < m_lineCount.offset)
        m_lineCount = {info.st_dev, info.st_ino};
    char buffer[65536];
    for (;;) {
        // Reads on from the stored offset, which moves only past bytes already counted, so
        // repeated calls do not read the whole file again.
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, m_lineCount.offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (const char *at = buffer, *end = buffer + count; at < end;) {
            const char *newline = static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at)));
            if (!newline) {
                m_lineCount.lineOpen = true;
                break;
            }
            // A line may be split between two reads. If one block ends in "ab" and the next starts
            // with "\n", that newline stands at the block's start, yet the open line still counts
            // once. A blank line has neither and is not counted.
            if (newline > at || m_lineCount.lineOpen)
                ++m_lineCount.lines;
            m_lineCount.lineOpen = false;
            at = newline + 1;
        }
        m_lineCount.offset += count;
    }
    ::close(fd);
    // An unfinished last line is added to the result but not to the stored count, because a later
    // append may still complete it.
    return m_lineCount.lines + (m_lineCount.lineOpen ? 1 : 0);
}

std::int64_t FileLogWriter::logFileSize() {
    const std::int64_t size = sizeOnDisk();
    return size < 0 ? 0 : size;
}

LogFileStats FileLogWriter::stats() {
    {
        // The lock is held only for the flush, as countLogLines takes it again itself. The size
        // and the count are therefore taken at slightly different moments.
        std::lock_guard lock(m_mutex);
        flush();
    }
    LogFileStats result;
    result.fileURL = m_logFile;
    result.sizeBytes = logFileSize();
    result.entryCount = countLogLines();
    std::lock_guard lock(m_mutex);
    // Adds failed writes to entries refused by a full queue. The second count is atomic because it
    // is raised under m_queueMutex, not under m_mutex.
    result.droppedWriteCount = m_droppedWriteCount + m_queueDropped.load(std::memory_order_relaxed);
    result.lastWriteError = m_lastWriteError;
    return result;
}

void FileLogWriter::clear() {
    std::lock_guard lock(m_mutex);
    closeHandle();
    // Success returns no error text, so this also removes an earlier error. Entries still waiting
    // in the queue are not affected and are written to the emptied file later.
    m_lastWriteError = writeFileAtomically(m_logFile, std::string());
    m_needsLineBreak = false;
    reopenHandle();
}

std::optional<fs::path> FileLogWriter::existingLogFileURL() {
    std::lock_guard lock(m_mutex);
    flush();
    std::error_code error;
    if (fs::exists(m_logFile, error))
        return m_logFile;
    return std::nullopt;
}

std::int64_t FileLogWriter::writeCount() const {
    std::lock_guard lock(m_mutex);
    return m_writeCount;
}

// --- Writer thread ---------------------------------------------------------------------

void FileLogWriter::appendInBackground(LogEntry entry) {
    std::unique_lock lock(m_queueMutex);
    if (m_stopping) {
        // After the exit hand-over: write directly.
        lock.unlock();
        append(entry);
        return;
    }
    // When the queue is full the new entry is dropped and counted, so a slow disk neither blocks
    // the caller nor lets memory grow without end.
    if (m_queue.size() >= maxPendingEntries) {
        m_queueDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_queue.push_back(std::move(entry));
    // The thread starts with the first queued entry. Later a signal is needed only while the
    // worker waits; a busy one looks at the queue again under this same mutex before it waits.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { runWorker(); });
    else if (m_workerWaiting)
        m_queueChanged.notify_all();
}

void FileLogWriter::runWorker() {
    std::deque<LogEntry> batch;
    std::unique_lock lock(m_queueMutex);
    while (true) {
        // The stop flag is looked at only when the queue is empty, so entries queued before the
        // stop are still written.
        if (m_queue.empty()) {
            if (m_stopping)
                break;
            m_workerWaiting = true;
            m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            m_workerWaiting = false;
            continue;
        }
        // Takes all pending entries in one step, so callers can go on queueing while the disk is
        // written. m_inFlight is set before the unlock; otherwise waiters would see an empty queue
        // and believe the work was done.
        batch.swap(m_queue);
        m_inFlight = batch.size();
        lock.unlock();
        for (const LogEntry &entry : batch)
            append(entry);
        batch.clear();
        lock.lock();
        m_inFlight = 0;
        m_queueChanged.notify_all();
    }
    m_queueChanged.notify_all();
}

void FileLogWriter::waitForBackgroundAppends() {
    std::unique_lock lock(m_queueMutex);
    // An empty queue is not enough, as the worker may still be writing a batch. If no worker was
    // started or it has already ended its service, this returns at once.
    m_queueChanged.wait(lock, [this] { return (m_queue.empty() && m_inFlight == 0) || !m_worker.joinable(); });
}

void FileLogWriter::stopWorker(std::optional<std::chrono::milliseconds> deadline) {
    std::unique_lock lock(m_queueMutex);
    // With no thread to stop, setting the flag is enough: later entries are then written directly
    // by appendInBackground. A repeated call also ends here, since join and detach both leave the
    // thread not joinable.
    if (!m_worker.joinable()) {
        m_stopping = true;
        return;
    }
    bool drained = true;
    if (deadline)
        drained = m_queueChanged.wait_for(lock, *deadline, [this] { return m_queue.empty() && m_inFlight == 0; });
    // Set only after the timed wait, so entries that arrive during it still go through the queue.
    m_stopping = true;
    m_queueChanged.notify_all();
    // The worker needs this mutex to finish, so joining with it held would deadlock.
    lock.unlock();
    // After a missed deadline the thread is let go, as joining could wait on the disk without
    // limit. It keeps using this object, which must therefore outlive it, as the instance from
    // shared() does.
    if (drained)
        m_worker.join();
    else
        m_worker.detach();
}

} // namespace Quenlark
