#pragma once
// DeveloperDebugPanelModel: the developer debug panel beside a main window.
// Five tabs over the window's state (a fresh snapshot whenever what it shows
// changes), the shared telemetry store's metrics and events, the log file's
// newest 300 entries and its statistics, and the developer actions (poll,
// clear, emit, count, the core's minimum level, the diagnostics document on
// the clipboard). While shown it keeps the telemetry store polling and, with
// "Auto" on, reloads the log data every 2 s. Log reads run on a worker thread
// and are applied here; the load that finishes last wins. Main thread.

#include "commands/NavDestination.h"
#include "diagnostics/DeveloperDebugSnapshot.h"
#include "diagnostics/DiagnosticsListRows.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace Quenlark {

class DevTelemetryStore;
class FileLogWriter;
class QuenlarkClient;
class SessionStore;

class DeveloperDebugPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window")
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool autoRefresh READ autoRefresh WRITE setAutoRefresh NOTIFY autoRefreshChanged)
    Q_PROPERTY(QString destinationDetails READ destinationDetails NOTIFY snapshotChanged)
    // Rows are maps of label, value and tone ("normal", "good", "warning", "danger").
    Q_PROPERTY(QVariantList appRows READ appRows NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList sessionRows READ sessionRows NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList logRows READ logRows NOTIFY snapshotChanged)
    // Maps of id (the run id), title and preview.
    Q_PROPERTY(QVariantList runTabs READ runTabs NOTIFY snapshotChanged)
    Q_PROPERTY(QVariantList observabilityRows READ observabilityRows NOTIFY telemetryChanged)
    Q_PROPERTY(QVariantList runtimeRows READ runtimeRows NOTIFY telemetryChanged)
    Q_PROPERTY(QVariantList counterRows READ counterRows NOTIFY telemetryChanged)
    // Maps of id, errors, count, figures (list of texts) and bars (share, opacity, help).
    Q_PROPERTY(QVariantList methods READ methods NOTIFY telemetryChanged)
    Q_PROPERTY(QString lastPollError READ lastPollError NOTIFY telemetryChanged)
    Q_PROPERTY(bool hasPollError READ hasPollError NOTIFY telemetryChanged)
    Q_PROPERTY(QAbstractListModel *events READ eventsModel CONSTANT)
    Q_PROPERTY(QString eventLevelFilter READ eventLevelFilter WRITE setEventLevelFilter NOTIFY eventsChanged)
    Q_PROPERTY(QString eventSearchText READ eventSearchText WRITE setEventSearchText NOTIFY eventsChanged)
    Q_PROPERTY(QString eventsEmptyText READ eventsEmptyText NOTIFY eventsChanged)
    Q_PROPERTY(QAbstractListModel *logEntries READ logEntriesModel CONSTANT)
    Q_PROPERTY(QString logLevelFilter READ logLevelFilter WRITE setLogLevelFilter NOTIFY logsChanged)
    Q_PROPERTY(QString logSearchText READ logSearchText WRITE setLogSearchText NOTIFY logsChanged)
    Q_PROPERTY(QString logsEmptyText READ logsEmptyText NOTIFY logsChanged)
    // The number of loaded entries before filtering; the list follows its changes.
    Q_PROPERTY(int logEntryCount READ logEntryCount NOTIFY logEntryCountChanged)
    Q_PROPERTY(QString actionFeedback READ actionFeedback NOTIFY actionFeedbackChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    enum class Tab { state, telemetry, events, logs, actions };
    static constexpr int logLoadLimit = 300;
    static constexpr int refreshIntervalMs = 2000;

    // Everything given outlives the panel; `store` may be null (no tabs).
    DeveloperDebugPanelModel(DevTelemetryStore &telemetry, FileLogWriter &log, SessionStore *store,
                             QuenlarkClient &client, NavDestination destination, QObject *parent = nullptr);
    ~DeveloperDebugPanelModel() override;

    void setOnClose(std::function<void()> action) { m_onClose = std::move(action); }
    void setOnOpenLogs(std::function<void()> action) { m_onOpenLogs = std::move(action); }
    // The window's destination changed.
    void setDestination(const NavDestination &destination);

    // "State", "Metrics", "Events", "Logs", "Actions".
    QStringList tabs() const;
    QString selectedTab() const;
    void setSelectedTab(const QString &title);
    Tab tab() const { return m_tab; }
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    bool isRefreshTimerRunning() const { return m_refreshTimer && m_refreshTimer->isActive(); }

    const DeveloperDebugSnapshot &snapshot() const { return m_snapshot; }
    QString destinationDetails() const { return m_snapshot.destinationDetails; }
    QVariantList appRows() const;
    QVariantList sessionRows() const;
    QVariantList logRows() const;
    QVariantList runTabs() const;
    QVariantList observabilityRows() const;
    QVariantList runtimeRows() const;
    QVariantList counterRows() const;
    QVariantList methods() const;
    QString lastPollError() const;
    bool hasPollError() const;

    QAbstractListModel *eventsModel() const;
    const std::vector<DevTelemetryEvent> &filteredEvents() const { return m_filteredEvents; }
    QString eventLevelFilter() const;
    void setEventLevelFilter(const QString &level);
    QString eventSearchText() const { return m_eventSearchText; }
    void setEventSearchText(const QString &text);
    QString eventsEmptyText() const;

    QAbstractListModel *logEntriesModel() const;
    const std::vector<LogEntry> &logEntries() const { return m_logEntries; }
    const std::vector<LogEntry> &filteredLogEntries() const { return m_filteredLogs; }
    const std::optional<LogFileStats> &logStats() const { return m_logStats; }
    QString logLevelFilter() const;
    void setLogLevelFilter(const QString &level);
    QString logSearchText() const { return m_logSearchText; }
    void setLogSearchText(const QString &text);
    QString logsEmptyText() const;
    int logEntryCount() const { return int(m_logEntries.size()); }

    QString actionFeedback() const { return m_actionFeedback.value_or(QString()); }
    bool isLoading() const { return m_isLoading; }

    // On screen: one log load at once, the refresh timer, telemetry polling.
    Q_INVOKABLE void appeared();
    // Off screen: the timer and the polling stop.
    Q_INVOKABLE void disappeared();
    bool isOnScreen() const { return m_shown; }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void close();
    Q_INVOKABLE void openFullLogViewer();

    // The Events tab's buttons (no feedback).
    Q_INVOKABLE void pollTelemetry();
    Q_INVOKABLE void clearEventBuffer();
    // The Actions tab (with feedback).
    Q_INVOKABLE void forcePollNow();
    Q_INVOKABLE void clearLocalEventBuffer();
    Q_INVOKABLE void emitTestEvent();
    Q_INVOKABLE void incrementTestCounter();
    // "debug", "info", "warning" or "error".
    Q_INVOKABLE void setCoreMinimumLevel(const QString &level);
    // Puts the diagnostics document on the clipboard; false when it could not be built.
    Q_INVOKABLE bool copyDiagnosticsJSON();
    // The document as copied (none when it cannot be built).
    std::optional<std::string> diagnosticsDocument() const;

    QCoro::Task<> refreshLogs();

signals:
    void selectedTabChanged();
    void autoRefreshChanged();
    void snapshotChanged();
    void telemetryChanged();
    void eventsChanged();
    void logsChanged();
    void logEntryCountChanged();
    void actionFeedbackChanged();
    void isLoadingChanged();
    // A log load has been applied (tests wait on it).
    void logsLoaded();
    // The view that showed the panel has gone.
    void leftScreen();

private:
    void rebuildSnapshot();
    void refilterEvents();
    void refilterLogs();
    void startAutoRefresh();
    void stopAutoRefresh();
    void setActionFeedback(const QString &text);

    DevTelemetryStore &m_telemetry;
    FileLogWriter &m_log;
    QPointer<SessionStore> m_store;
    QPointer<QuenlarkClient> m_client;
    NavDestination m_destination;
    std::function<void()> m_onClose;
    std::function<void()> m_onOpenLogs;
    Tab m_tab = Tab::state;
    bool m_autoRefresh = true;
    bool m_shown = false;
    bool m_isLoading = true;
    QPointer<QTimer> m_refreshTimer;
    DeveloperDebugSnapshot m_snapshot;
    std::optional<LogFileStats> m_logStats;
    std::vector<LogEntry> m_logEntries;
    std::vector<LogEntry> m_filteredLogs;
    std::optional<LogLevel> m_logLevelFilter;
    QString m_logSearchText;
    std::vector<DevTelemetryEvent> m_filteredEvents;
    std::optional<LogLevel> m_eventLevelFilter;
    QString m_eventSearchText;
    std::optional<QString> m_actionFeedback;
    RowList<TelemetryEventListRow> *m_eventRows;
    RowList<LogEntryListRow> *m_logRows;
};

} // namespace Quenlark
