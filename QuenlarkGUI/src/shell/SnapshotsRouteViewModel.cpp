/*
 * Holds the list of runs, newest first, and the chosen run, and passes that run to a callback on
 * request. load() fetches the runs, fills m_runs and settles m_selectedRunId, while m_generation
 * keeps an overtaken load from writing its result. The stored id is only a wish: selected()
 * resolves it against the current rows, and the selection getters and openSnapshots() go through
 * it.
 */
#include "shell/SnapshotsRouteViewModel.h"

#include "foundation/DateFormatters.h"
#include "gateway/QuenlarkClient.h"
#include "models/RunStatus.h"
#include "runkit/RunPresentation.h"

#include <algorithm>

namespace Quenlark {

namespace {

// The status colours of the list: info, warning, success, danger, tertiary text.
QString statusColor(RunStatus status) {
    switch (status) {
    case RunStatus::running: return QStringLiteral("#60A5FA");
    case RunStatus::waitingApproval:
    case RunStatus::waitingEvent:
    case RunStatus::waitingTimer:
    case RunStatus::stale:
    case RunStatus::orphaned: return QStringLiteral("#FBBF24");
    case RunStatus::finished: return QStringLiteral("#34D399");
    case RunStatus::failed:
    case RunStatus::cancelled: return QStringLiteral("#F87171");
    case RunStatus::unknown: break;
    }
    // Reached by unknown and by a value outside the enum. Qt reads eight digits as #AARRGGBB, so
    // this is white at 0x73 of 0xFF, about 45% opacity.
    return QStringLiteral("#73FFFFFF");
}

// An empty workflow name counts as a missing one; both fall back to the full run id.
QString titleOf(const RunSummary &run) {
    if (run.workflowName && !run.workflowName->empty())
        return QString::fromStdString(*run.workflowName);
    return QString::fromStdString(run.runId);
}

} // namespace

SnapshotsRouteViewModel::SnapshotsRouteViewModel(QuenlarkClient *client, OpenRunSnapshots onOpenRunSnapshots,
                                                 QObject *parent)
    : QObject(parent), m_client(client), m_onOpenRunSnapshots(std::move(onOpenRunSnapshots)),
      m_runs({{RunIdRole, "runId"},
              {TitleRole, "title"},
              {StatusRole, "status"},
              {StatusColorRole, "statusColor"},
              {StartedRole, "started"},
              {SlugRole, "slug"}},
             [](const SnapshotRunRow &row, int role) -> QVariant {
                 const RunSummary &run = row.run;
                 switch (role) {
                 case RunIdRole: return QString::fromStdString(run.runId);
                 case TitleRole: return titleOf(run);
                 case StatusRole: return runStatusLabel(run.status);
                 case StatusColorRole: return statusColor(run.status);
                 case StartedRole:
                     // A run without a start time shows an empty text. Otherwise the age is worked
                     // out against the clock at each read.
                     if (!run.startedAtMs)
                         return QString();
                     return QString::fromStdString(DateFormatters::relativeDateFormatter().localizedString(
                         dateFromMilliseconds(*run.startedAtMs), currentDate()));
                 case SlugRole: return accessibilityIdentifierSlug(QString::fromStdString(run.runId));
                 }
                 return {};
             }) {}

// Returns a copy of the chosen run, which stays valid when the rows are replaced. An id that is
// not listed falls back to the first row: with "b" stored and rows "c", "a", the result is "c".
// Only an empty list gives nothing.
std::optional<RunSummary> SnapshotsRouteViewModel::selected() const {
    const auto &rows = m_runs.rows();
    if (rows.empty())
        return std::nullopt;
    if (m_selectedRunId)
        for (const auto &row : rows)
            if (QString::fromStdString(row.run.runId) == *m_selectedRunId)
                return row.run;
    return rows.front().run;
}

QString SnapshotsRouteViewModel::selectedRunId() const {
    const auto run = selected();
    return run ? QString::fromStdString(run->runId) : QString();
}

QVariantMap SnapshotsRouteViewModel::selectedRun() const {
    const auto run = selected();
    if (!run)
        return {};
    const QString runId = QString::fromStdString(run->runId);
    const QString elapsed = QString::fromStdString(run->elapsedLabel());
    // Unlike the list's title, an unnamed run is shortened here: the id "0123456789" becomes "Run
    // 01234567".
    return {{QStringLiteral("title"), run->workflowName && !run->workflowName->empty()
                                          ? QString::fromStdString(*run->workflowName)
                                          : QStringLiteral("Run ") + runId.left(8)},
            {QStringLiteral("runId"), runId},
            {QStringLiteral("status"), runStatusLabel(run->status)},
            {QStringLiteral("started"), run->startedAtMs
                                            ? QString::fromStdString(DateFormatters::dateTimeSecondsFormatter().string(
                                                  dateFromMilliseconds(*run->startedAtMs)))
                                            : QStringLiteral("-")},
            {QStringLiteral("elapsed"), elapsed.isEmpty() ? QStringLiteral("-") : elapsed}};
}

// Signals only a real change, so repeated calls with the same value cause no updates.
void SnapshotsRouteViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void SnapshotsRouteViewModel::setError(const std::optional<QString> &error) {
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

// The returned task can be dropped: a QCoro task starts at once and runs on without its handle.
void SnapshotsRouteViewModel::loadRuns() { load(); }

QCoro::Task<void> SnapshotsRouteViewModel::load() {
    // Each load takes the next number. If load 2 starts while load 1 waits, the answer to load 1
    // finds 2 here and leaves the rows, error and loading state to load 2.
    const int generation = ++m_generation;
    setLoading(true);
    setError(std::nullopt);
    if (!m_client)
        co_return;
    // The object may be destroyed during the wait, so self is tested before any member is touched,
    // m_generation included.
    QPointer<SnapshotsRouteViewModel> self(this);
    auto result = co_await m_client->listRuns();
    if (!self || generation != m_generation)
        co_return;
    if (!result) {
        // The list empties (the error view replaces it); the chosen run id
        // stays, so a retry that lists it again selects it again.
        m_runs.setRows({});
        // The id is unchanged, but with no rows selected() now gives nothing, so the getters must
        // be read again.
        emit selectionChanged();
        setError(QString::fromStdString(result.error().description()));
        setLoading(false);
        co_return;
    }
    std::vector<SnapshotRunRow> rows;
    for (auto &run : sortRunsNewestFirst(std::move(*result)))
        rows.push_back({std::move(run)});
    // Checked while rows still holds the runs, as setRows() below takes them by move. A choice
    // that is no longer listed gives way to the newest run, or to none if the list is empty.
    const bool kept = m_selectedRunId && std::any_of(rows.begin(), rows.end(), [&](const SnapshotRunRow &row) {
                          return QString::fromStdString(row.run.runId) == *m_selectedRunId;
                      });
    if (!kept)
        m_selectedRunId = rows.empty() ? std::nullopt : std::optional(QString::fromStdString(rows.front().run.runId));
    m_runs.setRows(std::move(rows));
    // Sent after setRows(), because the getters read m_runs, and sent even when the id was kept,
    // because the run's status or elapsed time may be new.
    emit selectionChanged();
    setLoading(false);
}

// The id is stored without a check against the rows; selected() deals with one that is not listed.
void SnapshotsRouteViewModel::select(const QString &runId) {
    if (m_selectedRunId == runId)
        return;
    m_selectedRunId = runId;
    emit selectionChanged();
}

void SnapshotsRouteViewModel::openSnapshots() {
    // Does nothing when the list is empty or no callback was given. With no explicit choice the
    // first row is opened.
    if (const auto run = selected(); run && m_onOpenRunSnapshots)
        m_onOpenRunSnapshots(*run);
}

} // namespace Quenlark
