/*
 * Feeds a debug panel with state rows, filtered event and log lists and short feedback texts, and
 * forwards its actions to the telemetry store. Signals from that store refilter the events or
 * announce new telemetry, while client, session and destination changes rebuild a state snapshot
 * that is published only when it differs. Log entries and file figures are read on pool threads by
 * refreshLogs, then filtered and shown. The calls appeared and disappeared bracket the time on
 * screen: the refresh timer is started only between them, and they start and stop the store's
 * polling.
 */
#include "diagnostics/DeveloperDebugPanelModel.h"

#include "diagnostics/DevTelemetryStore.h"
#include "diagnostics/DeveloperDebugTelemetryRows.h"
#include "diagnostics/DiagnosticsDocument.h"
#include "foundation/FileLogWriter.h"
#include "gateway/QuenlarkClient.h"
#include "workspaces/SessionStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>

namespace Quenlark {

namespace {

using Tab = DeveloperDebugPanelModel::Tab;

// selectedTab indexes this array with the numeric value of Tab, so the entries must stay in the
// order of the enumerators.
constexpr std::array<std::pair<Tab, const char *>, 5> tabTitles{{{Tab::state, "State"},
                                                                 {Tab::telemetry, "Metrics"},
                                                                 {Tab::events, "Events"},
                                                                 {Tab::logs, "Logs"},
                                                                 {Tab::actions, "Actions"}}};

// The keys label, value and tone are what the consumer of the list looks up, so renaming one here
// means renaming it there too.
QVariantList rowMaps(const std::vector<DeveloperDebugStateRow> &rows) {
    QVariantList out;
    out.reserve(qsizetype(rows.size()));
    for (const DeveloperDebugStateRow &row : rows)
        out.push_back(QVariantMap{{QStringLiteral("label"), row.label},
                                  {QStringLiteral("value"), row.value},
                                  {QStringLiteral("tone"), developerDebugToneText(row.tone)}});
    return out;
}

QString upperBoundText(std::int64_t bound) { return bound < 0 ? QStringLiteral("∞") : QString::number(bound); }

// The latency row's texts and histogram bars.
QVariantMap methodMap(const DevTelemetryMethodStat &stat) {
    QStringList figures{QStringLiteral("avg ") + wholeMilliseconds(stat.avgMs) + QStringLiteral("ms"),
                        QStringLiteral("last %1ms").arg(stat.lastMs), QStringLiteral("max %1ms").arg(stat.maxMs)};
    // Counts and bounds are separate vectors that may differ in length, so the index is checked
    // before a bound is read; without a matching bound the p99 figure is left out.
    if (const auto p99 = stat.p99BucketIndex(); p99 && *p99 < stat.bucketUpperMs.size())
        figures << QStringLiteral("p99 ≤ ") + upperBoundText(stat.bucketUpperMs[*p99]) + QStringLiteral("ms");
    // The sums are doubles because 64-bit counts added as integers could overflow.
    double total = 0;
    double largest = 0;
    for (std::uint64_t count : stat.buckets) {
        total += double(count);
        largest = std::max(largest, double(count));
    }
    // The counts are whole numbers, so in effect this turns 0 into 1 and keeps the share below
    // from dividing by zero.
    if (total < 2)
        total = 1;
    // The same guard for the opacity, which divides by the largest count.
    if (largest < 2)
        largest = 1;
    QVariantList bars;
    for (std::size_t i = 0; i < stat.buckets.size(); ++i) {
        const double count = double(stat.buckets[i]);
        // A bucket without a matching bound is labelled as unbounded instead of reading past the
        // end.
        const QString bound =
            i < stat.bucketUpperMs.size() ? upperBoundText(stat.bucketUpperMs[i]) : QStringLiteral("∞");
        // Opacity runs from 0.25 for an empty bucket to 0.80 for the fullest. With counts 5 and
        // 10, the first bar gets 0.25 + 0.55 * 5 / 10 = 0.525 and a share of 5 / 15, about 0.33.
        bars.push_back(QVariantMap{{QStringLiteral("share"), count / total},
                                   {QStringLiteral("opacity"), 0.25 + 0.55 * count / largest},
                                   {QStringLiteral("help"), QStringLiteral("≤") + bound + QStringLiteral("ms: ") +
                                                                QString::number(stat.buckets[i])}});
    }
    return {
        {QStringLiteral("id"), QString::fromStdString(stat.id)},
        {QStringLiteral("count"), QStringLiteral("n=") + QString::number(stat.count)},
        {QStringLiteral("errors"), stat.errors > 0 ? QString::number(stat.errors) + QStringLiteral(" err") : QString()},
        {QStringLiteral("figures"), figures},
        {QStringLiteral("bars"), bars}};
}

// Text that does not parse gives an empty optional, which the filters take as no chosen level and
// setCoreMinimumLevel takes as a reason to do nothing.
std::optional<LogLevel> levelFromText(const QString &text) { return parseLogLevel(text.toStdString()); }

QString levelText(const std::optional<LogLevel> &level) {
    return level ? QString::fromUtf8(logLevelText(*level)) : QString();
}

} // namespace

DeveloperDebugPanelModel::DeveloperDebugPanelModel(DevTelemetryStore &telemetry, FileLogWriter &log,
                                                   SessionStore *store, QuenlarkClient &client,
                                                   NavDestination destination, QObject *parent)
    : QObject(parent), m_telemetry(telemetry), m_log(log), m_store(store), m_client(&client),
      m_destination(std::move(destination)), m_eventRows(makeTelemetryEventList(this)),
      m_logRows(makeLogEntryList(this)) {
    // The rows are refilled before telemetryChanged goes out, so a listener that reads both sees
    // the new events. The second signal is needed because runtimeRows includes the number of
    // buffered events.
    connect(&telemetry, &DevTelemetryStore::eventsChanged, this, [this] {
        refilterEvents();
        emit telemetryChanged();
    });
    connect(&telemetry, &DevTelemetryStore::snapshotChanged, this, &DeveloperDebugPanelModel::telemetryChanged);
    connect(&telemetry, &DevTelemetryStore::isPollingChanged, this, &DeveloperDebugPanelModel::telemetryChanged);
    connect(&telemetry, &DevTelemetryStore::lastPollErrorChanged, this, &DeveloperDebugPanelModel::telemetryChanged);
    // The session store is optional; without one the snapshot is built from a null store pointer.
    if (store)
        connect(store, &SessionStore::tabsChanged, this, &DeveloperDebugPanelModel::rebuildSnapshot);
    // One loop can hold these signals because their member pointers share one type; a signal with
    // another signature needs its own connect call.
    for (auto signal : {&QuenlarkClient::isConnectedChanged, &QuenlarkClient::cliAvailableChanged,
                        &QuenlarkClient::connectionTransportChanged, &QuenlarkClient::serverReachableChanged})
        connect(&client, signal, this, &DeveloperDebugPanelModel::rebuildSnapshot);
    // Signals report only later changes, so the state present at construction is taken over here.
    // Log entries are not loaded until appeared or refresh is called.
    rebuildSnapshot();
    refilterEvents();
}

// Covers a panel destroyed while still on screen, when disappeared has not run. Unlike
// disappeared, it does not emit leftScreen.
DeveloperDebugPanelModel::~DeveloperDebugPanelModel() {
    if (m_shown)
        m_telemetry.stopPolling();
}

void DeveloperDebugPanelModel::setDestination(const NavDestination &destination) {
    if (destination == m_destination)
        return;
    m_destination = destination;
    rebuildSnapshot();
}

QStringList DeveloperDebugPanelModel::tabs() const {
    QStringList out;
    for (const auto &[tab, title] : tabTitles)
        out << QString::fromLatin1(title);
    return out;
}

QString DeveloperDebugPanelModel::selectedTab() const {
    return QString::fromLatin1(tabTitles[static_cast<std::size_t>(m_tab)].second);
}

// Matches the exact title as listed by tabs(). An unknown title, or that of the current tab,
// changes nothing and emits nothing.
void DeveloperDebugPanelModel::setSelectedTab(const QString &title) {
    for (const auto &[tab, text] : tabTitles) {
        if (title == QLatin1String(text) && tab != m_tab) {
            m_tab = tab;
            emit selectedTabChanged();
        }
    }
}

void DeveloperDebugPanelModel::setAutoRefresh(bool on) {
    if (on == m_autoRefresh)
        return;
    // The flag must be set before startAutoRefresh runs, because that method reads it and would
    // otherwise return without a timer.
    m_autoRefresh = on;
    if (on)
        startAutoRefresh();
    else
        stopAutoRefresh();
    emit autoRefreshChanged();
}

QVariantList DeveloperDebugPanelModel::appRows() const { return rowMaps(m_snapshot.appRows); }
QVariantList DeveloperDebugPanelModel::sessionRows() const { return rowMaps(m_snapshot.sessionRows); }
QVariantList DeveloperDebugPanelModel::logRows() const { return rowMaps(m_snapshot.logRows); }

QVariantList DeveloperDebugPanelModel::runTabs() const {
    QVariantList out;
    for (const DeveloperDebugRunTabSummary &tab : m_snapshot.runTabs)
        out.push_back(QVariantMap{{QStringLiteral("id"), tab.id},
                                  {QStringLiteral("title"), tab.title},
                                  {QStringLiteral("preview"), tab.preview}});
    return out;
}

QVariantList DeveloperDebugPanelModel::observabilityRows() const {
    return rowMaps(observabilitySummaryRows(m_telemetry.isPolling(), m_telemetry.snapshot()));
}

QVariantList DeveloperDebugPanelModel::runtimeRows() const {
    return rowMaps(metricsRuntimeRows(m_telemetry.isPolling(), m_telemetry.snapshot(), m_telemetry.events().size()));
}

QVariantList DeveloperDebugPanelModel::counterRows() const {
    // The qualified name picks the free function; a plain counterRows would find this member and
    // not compile with an argument.
    return rowMaps(Quenlark::counterRows(m_telemetry.snapshot()));
}

QVariantList DeveloperDebugPanelModel::methods() const {
    QVariantList out;
    for (const DevTelemetryMethodStat &stat : m_telemetry.snapshot().methods)
        out.push_back(methodMap(stat));
    return out;
}

QString DeveloperDebugPanelModel::lastPollError() const { return m_telemetry.lastPollErrorText(); }
bool DeveloperDebugPanelModel::hasPollError() const { return m_telemetry.lastPollError().has_value(); }

QAbstractListModel *DeveloperDebugPanelModel::eventsModel() const { return m_eventRows; }

QString DeveloperDebugPanelModel::eventLevelFilter() const { return levelText(m_eventLevelFilter); }

// The comparison is made on parsed levels, so switching between two texts that both fail to parse
// does not filter again.
void DeveloperDebugPanelModel::setEventLevelFilter(const QString &level) {
    const auto next = levelFromText(level);
    if (next == m_eventLevelFilter)
        return;
    m_eventLevelFilter = next;
    refilterEvents();
}

void DeveloperDebugPanelModel::setEventSearchText(const QString &text) {
    if (text == m_eventSearchText)
        return;
    m_eventSearchText = text;
    refilterEvents();
}

QString DeveloperDebugPanelModel::eventsEmptyText() const {
    if (!m_filteredEvents.empty())
        return {};
    // Separates an empty buffer from one whose events are all hidden by the level or the search
    // text.
    return m_telemetry.events().empty() ? QStringLiteral("No events yet — interact with the app")
                                        : QStringLiteral("No events match filters");
}

QAbstractListModel *DeveloperDebugPanelModel::logEntriesModel() const { return m_logRows; }

QString DeveloperDebugPanelModel::logLevelFilter() const { return levelText(m_logLevelFilter); }

void DeveloperDebugPanelModel::setLogLevelFilter(const QString &level) {
    const auto next = levelFromText(level);
    if (next == m_logLevelFilter)
        return;
    m_logLevelFilter = next;
    refilterLogs();
}

void DeveloperDebugPanelModel::setLogSearchText(const QString &text) {
    if (text == m_logSearchText)
        return;
    m_logSearchText = text;
    refilterLogs();
}

QString DeveloperDebugPanelModel::logsEmptyText() const {
    if (!m_filteredLogs.empty())
        return {};
    // Tests the unfiltered entries, so the second text appears only when entries were loaded and
    // the filters removed them all.
    return m_logEntries.empty() ? QStringLiteral("No log entries yet") : QStringLiteral("No entries match filters");
}

void DeveloperDebugPanelModel::appeared() {
    // Set first, since startAutoRefresh creates no timer while the panel counts as hidden.
    m_shown = true;
    // The returned task is not awaited: the coroutine runs up to its first suspension and finishes
    // later from the event loop, so the timer and polling start without waiting for the log.
    refreshLogs();
    startAutoRefresh();
    m_telemetry.startPolling();
}

void DeveloperDebugPanelModel::disappeared() {
    // A second call, or one without an earlier appeared, must not stop polling or emit leftScreen
    // again.
    if (!m_shown)
        return;
    m_shown = false;
    stopAutoRefresh();
    m_telemetry.stopPolling();
    emit leftScreen();
}

void DeveloperDebugPanelModel::refresh() { refreshLogs(); }

void DeveloperDebugPanelModel::close() {
    if (m_onClose)
        m_onClose();
}

void DeveloperDebugPanelModel::openFullLogViewer() {
    if (m_onOpenLogs)
        m_onOpenLogs();
}

void DeveloperDebugPanelModel::startAutoRefresh() {
    // Removing the previous timer first keeps it to one timer when appeared is called repeatedly
    // or the setting is toggled.
    stopAutoRefresh();
    // Both conditions are needed: switching auto refresh on while hidden only stores the setting,
    // and appeared creates the timer later.
    if (!m_autoRefresh || !m_shown)
        return;
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(refreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshLogs(); });
    m_refreshTimer->start();
}

void DeveloperDebugPanelModel::stopAutoRefresh() { delete m_refreshTimer; }

// Starts two pool jobs, then takes up their results one after the other on the awaiting thread.
// The entries are shown as soon as they arrive, and the file figures follow with a rebuilt
// snapshot.
QCoro::Task<> DeveloperDebugPanelModel::refreshLogs() {
    // The jobs capture the writer and not this object, so they can finish after the panel is gone;
    // the writer itself has to outlive them.
    FileLogWriter *log = &m_log;
    auto entries =
        QtConcurrent::run(QThreadPool::globalInstance(), [log] { return log->readRecentEntries(logLoadLimit); });
    // Started before the first co_await so that both reads can run at the same time.
    auto stats = QtConcurrent::run(QThreadPool::globalInstance(), [log] { return log->stats(); });
    // The model can be destroyed while the coroutine is suspended, so each co_await is followed by
    // a check of this pointer before a member is touched.
    QPointer self(this);
    std::vector<LogEntry> loaded = co_await entries;
    if (!self)
        co_return;
    // Compared before the move below replaces the old entries. Equal counts with different content
    // still refresh the rows, but do not emit logEntryCountChanged.
    const bool countChanged = loaded.size() != m_logEntries.size();
    m_logEntries = std::move(loaded);
    refilterLogs();
    if (countChanged)
        emit logEntryCountChanged();
    LogFileStats read = co_await stats;
    if (!self)
        co_return;
    m_logStats = std::move(read);
    // The log figures are an input of the snapshot, so it is rebuilt once they are stored.
    rebuildSnapshot();
    // Loading ends with the first completed refresh; later ones leave the flag alone, so a timer
    // tick does not bring the loading state back.
    if (m_isLoading) {
        m_isLoading = false;
        emit isLoadingChanged();
    }
    emit logsLoaded();
}

void DeveloperDebugPanelModel::pollTelemetry() { m_telemetry.pollOnce(); }

void DeveloperDebugPanelModel::clearEventBuffer() { m_telemetry.clearEvents(); }

// Does the same poll as pollTelemetry and also reports it in the feedback text.
void DeveloperDebugPanelModel::forcePollNow() {
    m_telemetry.pollOnce();
    setActionFeedback(QStringLiteral("Polled libquenlark obs ring"));
}

void DeveloperDebugPanelModel::clearLocalEventBuffer() {
    const std::size_t cleared = m_telemetry.clearEvents();
    setActionFeedback(QStringLiteral("Cleared %1 events").arg(cleared));
}

void DeveloperDebugPanelModel::emitTestEvent() {
    // The event goes into the core's ring, not into the local list; it can appear there only after
    // a later drain returns it.
    m_telemetry.emitEvent("user_test_event", "app.devtools", LogLevel::info, std::nullopt,
                          {{"source", "DeveloperDebugPanel"}});
    setActionFeedback(QStringLiteral("Emitted app.devtools.user_test_event"));
}

void DeveloperDebugPanelModel::incrementTestCounter() {
    m_telemetry.incrementCounter("test.dev_panel.clicks", 1);
    setActionFeedback(QStringLiteral("test.dev_panel.clicks++"));
}

void DeveloperDebugPanelModel::setCoreMinimumLevel(const QString &level) {
    // Unparsable text leaves the core's level and the feedback unchanged.
    const auto parsed = levelFromText(level);
    if (!parsed)
        return;
    m_telemetry.setCoreMinimumLevel(*parsed);
    setActionFeedback(QStringLiteral("Set core obs min level to ") + levelText(parsed));
}

std::optional<std::string> DeveloperDebugPanelModel::diagnosticsDocument() const {
    if (!m_client)
        return std::nullopt;
    // Built anew because the stored snapshot keeps an old capture time. The log figures are those
    // of the last finished refresh and the metrics those of the last poll.
    const DeveloperDebugSnapshot fresh =
        DeveloperDebugSnapshot::build(m_destination, m_store.data(), *m_client, m_logStats, currentDate());
    return diagnosticsDocumentText(fresh, m_telemetry.snapshot());
}

bool DeveloperDebugPanelModel::copyDiagnosticsJSON() {
    const auto document = diagnosticsDocument();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // There is no document once the client pointer is null; in that case, as without a clipboard,
    // the feedback text stays as it was.
    if (!document || !clipboard)
        return false;
    clipboard->setText(QString::fromStdString(*document));
    setActionFeedback(QStringLiteral("Diagnostics JSON copied to clipboard"));
    return true;
}

void DeveloperDebugPanelModel::rebuildSnapshot() {
    if (!m_client)
        return;
    DeveloperDebugSnapshot next =
        DeveloperDebugSnapshot::build(m_destination, m_store.data(), *m_client, m_logStats, currentDate());
    // The capture time alone changes nothing on screen.
    next.capturedAt = m_snapshot.capturedAt;
    // Stopping here spares listeners a signal when a client or session change has no effect on the
    // rows. It also means the stored capture time keeps its initial value.
    if (next == m_snapshot)
        return;
    m_snapshot = std::move(next);
    emit snapshotChanged();
}

// Filters the whole buffer again on each call and hands the result to the row model. The filtered
// copy is kept because eventsEmptyText reads it, so it must be updated before eventsChanged is
// emitted.
void DeveloperDebugPanelModel::refilterEvents() {
    m_filteredEvents = filterTelemetryEvents(m_telemetry.events(), m_eventLevelFilter, m_eventSearchText);
    setTelemetryEventRows(*m_eventRows, m_filteredEvents);
    emit eventsChanged();
}

// Works on the entries already in memory, so a changed filter or search text needs no new read of
// the log file.
void DeveloperDebugPanelModel::refilterLogs() {
    m_filteredLogs = filterDebugLogEntries(m_logEntries, m_logLevelFilter, m_logSearchText);
    setLogEntryRows(*m_logRows, m_filteredLogs);
    emit logsChanged();
}

void DeveloperDebugPanelModel::setActionFeedback(const QString &text) {
    // Repeating an action that yields the same text emits no signal, so a listener cannot count
    // actions by it.
    if (m_actionFeedback == text)
        return;
    m_actionFeedback = text;
    emit actionFeedbackChanged();
}

} // namespace Quenlark
