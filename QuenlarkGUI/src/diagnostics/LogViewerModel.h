#pragma once
// LogViewerModel: the log viewer screen over the application's log file. Loads
// the newest 1000 entries and the file's statistics from the log writer on a
// worker thread (the writer locks and reads the whole file) and applies them
// here; overlapping loads are not ordered, the last to finish wins. Filters
// by level, category and search text, counts errors and warnings, summarises
// categories, reloads every 3 s while "Auto" is on and the screen is shown,
// and clears, exports (through a save dialog) and reveals the file. Outcomes
// go to the application's own log. Main thread.

#include "diagnostics/DiagnosticsListRows.h"
#include "diagnostics/LogFileRevealer.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace Quenlark {

class FileLogWriter;

class LogViewerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the detail router")
    Q_PROPERTY(QAbstractListModel *entries READ entriesModel CONSTANT)
    // "" for all levels, else "debug", "info", "warning" or "error".
    Q_PROPERTY(QString levelFilter READ levelFilter WRITE setLevelFilter NOTIFY filtersChanged)
    // "" for all categories, else a category's name.
    Q_PROPERTY(QString categoryFilter READ categoryFilter WRITE setCategoryFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
    Q_PROPERTY(bool autoRefresh READ autoRefresh WRITE setAutoRefresh NOTIFY autoRefreshChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY loadedCountChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY contentChanged)
    Q_PROPERTY(QString logFilePath READ logFilePath NOTIFY contentChanged)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY contentChanged)
    Q_PROPERTY(int warningCount READ warningCount NOTIFY contentChanged)
    Q_PROPERTY(QString categorySummary READ categorySummary NOTIFY contentChanged)
    Q_PROPERTY(int droppedWriteCount READ droppedWriteCount NOTIFY contentChanged)
    Q_PROPERTY(QString lastWriteError READ lastWriteError NOTIFY contentChanged)
    Q_PROPERTY(bool hasLastWriteError READ hasLastWriteError NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)

public:
    // Asks where to save a copy; `done` gets the chosen path, or none when cancelled.
    using SaveFileChooser =
        std::function<void(const QString &suggestedName, std::function<void(std::optional<QString>)> done)>;

    static constexpr int loadLimit = 1000;
    static constexpr int refreshIntervalMs = 3000;

    // `log` outlives the model; `bus` is where the file manager is asked to reveal the file.
    LogViewerModel(FileLogWriter &log, QDBusConnection bus, QObject *parent = nullptr);
    ~LogViewerModel() override;

    // Without a chooser, saveFileRequested asks the view's dialog.
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooser = std::move(chooser); }
    void setFolderOpener(LogFileRevealer::FolderOpener opener);
    LogFileRevealer *revealer() const { return m_revealer; }

    QAbstractListModel *entriesModel() const;
    const std::vector<LogEntry> &entries() const { return m_entries; }
    const std::vector<LogEntry> &filteredEntries() const { return m_filtered; }

    QString levelFilter() const;
    void setLevelFilter(const QString &level);
    QString categoryFilter() const;
    void setCategoryFilter(const QString &category);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    bool isRefreshTimerRunning() const { return m_refreshTimer && m_refreshTimer->isActive(); }
    bool isLoading() const { return m_isLoading; }
    int loadedCount() const { return int(m_entries.size()); }

    QString countText() const;
    QString sizeText() const;
    QString logFilePath() const;
    int errorCount() const { return m_errorCount; }
    int warningCount() const { return m_warningCount; }
    QString categorySummary() const { return m_categorySummary; }
    int droppedWriteCount() const { return int(m_droppedWriteCount); }
    QString lastWriteError() const { return m_lastWriteError.value_or(QString()); }
    bool hasLastWriteError() const { return m_lastWriteError.has_value(); }
    QString emptyText() const;
    std::int64_t totalEntryCount() const { return m_totalEntryCount; }

    // Shown: one load at once and the refresh timer; removed: the timer stops.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void clearLogs();
    Q_INVOKABLE void exportLogs();
    // The save dialog's answer.
    Q_INVOKABLE void exportTo(const QUrl &file);
    Q_INVOKABLE void revealLogFile();

    QCoro::Task<> loadLogs();
    QCoro::Task<> clearLogsAndReload();
    // Without a log file nothing is asked.
    QCoro::Task<> askWhereToExport();
    QCoro::Task<> exportLogsTo(QString path);
    QCoro::Task<> reveal();

signals:
    void filtersChanged();
    void autoRefreshChanged();
    void isLoadingChanged();
    void loadedCountChanged();
    void contentChanged();
    // The view asks where to save; it answers with exportTo().
    void saveFileRequested(const QString &suggestedName);
    // A clear, export or reveal has run to its end (tests wait on these).
    void cleared();
    void exportFinished();

private:
    void startAutoRefresh();
    void stopAutoRefresh();
    void refilter();

    FileLogWriter &m_log;
    QDBusConnection m_bus;
    LogFileRevealer *m_revealer;
    SaveFileChooser m_chooser;
    std::vector<LogEntry> m_entries;
    std::vector<LogEntry> m_filtered;
    RowList<LogEntryListRow> *m_rows;
    std::optional<LogLevel> m_levelFilter;
    std::optional<LogCategory> m_categoryFilter;
    QString m_searchText;
    bool m_autoRefresh = true;
    bool m_shown = false;
    bool m_isLoading = true;
    QPointer<QTimer> m_refreshTimer;
    std::int64_t m_logFileSize = 0;
    std::int64_t m_totalEntryCount = 0;
    std::optional<QString> m_logFilePath;
    std::int64_t m_droppedWriteCount = 0;
    std::optional<QString> m_lastWriteError;
    int m_errorCount = 0;
    int m_warningCount = 0;
    QString m_categorySummary;
};

} // namespace Quenlark
