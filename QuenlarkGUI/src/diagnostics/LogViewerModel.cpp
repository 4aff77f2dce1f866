/*
 * Keeps the state behind the log screen. Calls into the log writer run as thread pool tasks, and
 * each coroutine resumes afterwards to store results and emit signals. A load replaces m_entries,
 * and refilter() derives m_filtered and the visible rows from it; changing a filter reruns only
 * that second step, without reading the file. The model can be destroyed while a task runs, so the
 * coroutines hold a QPointer to it and test that before touching members again. The refresh timer
 * exists only while m_autoRefresh and m_shown are both true.
 */
#include "diagnostics/LogViewerModel.h"

#include "diagnostics/DeveloperDebugSnapshot.h"
#include "diagnostics/LogFileExport.h"
#include "diagnostics/LogViewerFilters.h"
#include "foundation/CategoryLogger.h"
#include "foundation/FileLogWriter.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace Quenlark {

// Members are initialised in declaration order, so m_bus is already filled when the revealer is
// built from it. The `bus` parameter has been moved from by then and must not be used there.
LogViewerModel::LogViewerModel(FileLogWriter &log, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_log(log), m_bus(std::move(bus)), m_revealer(new LogFileRevealer(m_bus, {}, this)),
      m_rows(makeLogEntryList(this)) {}

LogViewerModel::~LogViewerModel() = default;

// Replaces the revealer, so a pointer taken from revealer() earlier is no longer valid after this
// call.
void LogViewerModel::setFolderOpener(LogFileRevealer::FolderOpener opener) {
    delete m_revealer;
    m_revealer = new LogFileRevealer(m_bus, std::move(opener), this);
}

QAbstractListModel *LogViewerModel::entriesModel() const { return m_rows; }

QString LogViewerModel::levelFilter() const {
    return m_levelFilter ? QString::fromUtf8(logLevelText(*m_levelFilter)) : QString();
}

void LogViewerModel::setLevelFilter(const QString &level) {
    // Compared after parsing, not as text: two texts that parse to the same filter cause no
    // refiltering and no signal.
    const auto next = parseLogLevel(level.toStdString());
    if (next == m_levelFilter)
        return;
    m_levelFilter = next;
    refilter();
    emit filtersChanged();
}

QString LogViewerModel::categoryFilter() const {
    return m_categoryFilter ? QString::fromUtf8(logCategoryText(*m_categoryFilter)) : QString();
}

void LogViewerModel::setCategoryFilter(const QString &category) {
    const auto next = parseLogCategory(category.toStdString());
    if (next == m_categoryFilter)
        return;
    m_categoryFilter = next;
    refilter();
    emit filtersChanged();
}

void LogViewerModel::setSearchText(const QString &text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    refilter();
    emit filtersChanged();
}

void LogViewerModel::setAutoRefresh(bool on) {
    if (on == m_autoRefresh)
        return;
    // Stored before the timer is touched, because startAutoRefresh() reads this flag and would
    // otherwise return without a timer.
    m_autoRefresh = on;
    if (on)
        startAutoRefresh();
    else
        stopAutoRefresh();
    emit autoRefreshChanged();
}

// The two numbers have different sources: rows left after filtering the loaded entries, and the
// count for the whole file. With 5000 entries in the file, 1000 loaded and no filter, it reads
// "1000 of 5000 entries".
QString LogViewerModel::countText() const {
    return QStringLiteral("%1 of %2 entries").arg(m_filtered.size()).arg(m_totalEntryCount);
}

QString LogViewerModel::sizeText() const { return formatByteCount(m_logFileSize); }

QString LogViewerModel::logFilePath() const { return m_logFilePath.value_or(QString()); }

QString LogViewerModel::emptyText() const {
    if (!m_filtered.empty())
        return {};
    // Loaded entries with no filtered ones mean that the filters hid them all. Before the first
    // load ends both lists are empty, so the first text applies then too.
    return m_entries.empty() ? QStringLiteral("No log entries yet") : QStringLiteral("No entries match filters");
}

void LogViewerModel::appeared() {
    // Must be set before startAutoRefresh(), which makes no timer while the screen counts as
    // hidden.
    m_shown = true;
    // The returned task is dropped on purpose here and in the other plain wrappers: a QCoro task
    // starts at once and runs on to its end without its handle.
    loadLogs();
    startAutoRefresh();
}

void LogViewerModel::disappeared() {
    m_shown = false;
    stopAutoRefresh();
}

void LogViewerModel::refresh() { loadLogs(); }

void LogViewerModel::startAutoRefresh() {
    // Dropping the old timer first keeps it to one timer however often this is called, and starts
    // a full interval again.
    stopAutoRefresh();
    if (!m_autoRefresh || !m_shown)
        return;
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(refreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { loadLogs(); });
    m_refreshTimer->start();
}

// The QPointer turns null when the timer is deleted, so a second stop deletes null, which does
// nothing, and isRefreshTimerRunning() gives false.
void LogViewerModel::stopAutoRefresh() { delete m_refreshTimer; }

QCoro::Task<> LogViewerModel::loadLogs() {
    // The task captures the writer and not `this`, as it may still be running after the model is
    // gone. The writer has to outlive the task.
    FileLogWriter *log = &m_log;
    // The file is counted after its last lines are read, in one task: counted
    // in a second task at the same time, it could miss lines the first had
    // read while the app kept logging ("184 of 183 entries").
    struct LogViewerRead {
        std::vector<LogEntry> entries;
        LogFileStats stats;
    };
    auto reading = QtConcurrent::run(QThreadPool::globalInstance(), [log] {
        LogViewerRead read;
        read.entries = log->readRecentEntries(loadLimit);
        read.stats = log->stats();
        return read;
    });
    QPointer self(this);
    LogViewerRead done = co_await reading;
    // No member may be read or written between the co_await and this test.
    if (!self)
        co_return;
    std::vector<LogEntry> loaded = std::move(done.entries);
    // Taken before m_entries is replaced, since loadedCount() reads its size. A load that goes
    // from 1000 entries to 1000 others emits no loadedCountChanged.
    const int before = loadedCount();
    m_entries = std::move(loaded);
    m_errorCount = countEntriesAtLevel(m_entries, LogLevel::error);
    m_warningCount = countEntriesAtLevel(m_entries, LogLevel::warning);
    m_categorySummary = logCategorySummary(m_entries);
    refilter();
    if (loadedCount() != before)
        emit loadedCountChanged();
    const LogFileStats &read = done.stats;
    m_totalEntryCount = read.entryCount;
    m_logFileSize = read.sizeBytes;
    m_logFilePath = QString::fromStdString(read.fileURL.string());
    m_droppedWriteCount = read.droppedWriteCount;
    m_lastWriteError = read.lastWriteError ? std::optional(QString::fromStdString(*read.lastWriteError)) : std::nullopt;
    // Needed besides the signal from refilter(), which went out before these statistics were
    // stored.
    emit contentChanged();
    // Starts as true and is cleared by the first finished load. Nothing sets it again, so later
    // reloads do not show as loading.
    if (m_isLoading) {
        m_isLoading = false;
        emit isLoadingChanged();
    }
}

void LogViewerModel::refilter() {
    // Starts from the full m_entries each time, so loosening a filter brings entries back without
    // a new read.
    m_filtered = filterLogViewerEntries(m_entries, m_levelFilter, m_categoryFilter, m_searchText);
    setLogEntryRows(*m_rows, m_filtered);
    emit contentChanged();
}

void LogViewerModel::clearLogs() { clearLogsAndReload(); }

QCoro::Task<> LogViewerModel::clearLogsAndReload() {
    FileLogWriter *log = &m_log;
    QPointer self(this);
    auto clearing = QtConcurrent::run(QThreadPool::globalInstance(), [log] { log->clear(); });
    co_await clearing;
    // Logged before the test of `self`, so the clear is recorded even when the model has gone
    // meanwhile.
    CategoryLogger::lifecycle().log(LogLevel::info, "Log file cleared from viewer");
    if (!self)
        co_return;
    // Awaited so that cleared() comes after the reloaded rows are in place. loadLogs() also
    // returns normally when the model dies during it, hence the second test.
    co_await loadLogs();
    if (self)
        emit cleared();
}

void LogViewerModel::exportLogs() { askWhereToExport(); }

QCoro::Task<> LogViewerModel::askWhereToExport() {
    FileLogWriter *log = &m_log;
    QPointer self(this);
    auto finding = QtConcurrent::run(QThreadPool::globalInstance(), [log] { return log->existingLogFileURL(); });
    const std::optional<std::filesystem::path> file = co_await finding;
    if (!self || !file)
        co_return;
    const QString suggested = suggestedLogExportName(currentDate());
    if (!m_chooser) {
        emit saveFileRequested(suggested);
        co_return;
    }
    // The chooser may answer after the model is destroyed, so the callback holds the guarded
    // pointer. No path and an empty path both count as cancelled.
    m_chooser(suggested, [self](std::optional<QString> path) {
        if (self && path && !path->isEmpty())
            self->exportLogsTo(*path);
    });
}

void LogViewerModel::exportTo(const QUrl &file) {
    // Any URL that is not a local file is ignored, and exportFinished() is then not emitted.
    if (file.isLocalFile())
        exportLogsTo(file.toLocalFile());
}

namespace {

// What an export came to, made on the worker thread.
struct ExportOutcome {
    bool noLogFile = false;
    bool copied = false;
    QString error; // set when the copy failed
};

} // namespace

QCoro::Task<> LogViewerModel::exportLogsTo(QString path) {
    FileLogWriter *log = &m_log;
    QPointer self(this);
    const std::filesystem::path target = path.toStdString();
    auto exporting = QtConcurrent::run(QThreadPool::globalInstance(), [log, target] {
        ExportOutcome outcome;
        // Looked up again, because the save dialog can stay open long after askWhereToExport()
        // found the file.
        const auto file = log->existingLogFileURL();
        if (!file) {
            outcome.noLogFile = true;
            return outcome;
        }
        const auto result = exportLogFile(*file, target);
        if (result)
            outcome.copied = *result == LogExportStatus::copied;
        else
            outcome.error = result.error();
        return outcome;
    });
    const ExportOutcome outcome = co_await exporting;
    // Logged whether or not the model still exists. An outcome that is neither copied nor an
    // error, such as no log file, logs nothing, yet exportFinished() still follows: that signal
    // means ended, not succeeded.
    if (outcome.copied)
        CategoryLogger::lifecycle().log(LogLevel::info, "Log file exported",
                                        LogMetadata{{"destination", target.string()}});
    else if (!outcome.error.isEmpty())
        CategoryLogger::error().log(
            LogLevel::error, "Log export failed",
            LogMetadata{{"destination", target.string()}, {"error", outcome.error.toStdString()}});
    if (self)
        emit self->exportFinished();
}

void LogViewerModel::revealLogFile() { reveal(); }

QCoro::Task<> LogViewerModel::reveal() {
    FileLogWriter *log = &m_log;
    QPointer self(this);
    auto finding = QtConcurrent::run(QThreadPool::globalInstance(), [log] { return log->existingLogFileURL(); });
    const std::optional<std::filesystem::path> file = co_await finding;
    // m_revealer is read only after the wait, so a revealer exchanged by setFolderOpener() in the
    // meantime is the one used. Without a log file nothing happens.
    if (self && file)
        self->m_revealer->reveal(QString::fromStdString(file->string()));
}

} // namespace Quenlark
