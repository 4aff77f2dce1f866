/*
 * Fetches a run's snapshots through the client, derives the visible list from them and turns fork
 * and replay results into messages. Data flows one way: a successful load replaces m_snapshots,
 * rebuild() derives m_filtered and the model rows, and the selection getters search m_filtered.
 * The client calls are coroutines, and the object may be destroyed while one is suspended, so each
 * holds a QPointer to it and tests that before touching a member again. Construction starts no
 * request; the list stays empty until a load is asked for and succeeds.
 */
#include "runs/RunSnapshotsViewModel.h"

#include "foundation/DateFormatters.h"
#include "foundation/RowListModel.h"
#include "gateway/CallErrorText.h"
#include "notifications/AppNotifications.h"
#include "runkit/RunPresentation.h"

#include <QDateTime>

#include <algorithm>

namespace Quenlark {

namespace {

const QString snapshotsTitle = QStringLiteral("Run Snapshots");

enum SnapshotRole { IdRole = Qt::UserRole + 1, SlugRole, TitleRole, NodeRole, KindRole, CreatedRole, SelectedRole };

QString createdText(std::int64_t ms) {
    return QString::fromStdString(DateFormatters::dateTimeSecondsFormatter().string(dateFromMilliseconds(ms)));
}

// Only a missing value takes the fallback. A value that is present but empty is returned as it is,
// so a snapshot with an empty label gets an empty title rather than its id.
QString text(const std::optional<std::string> &value, const char *fallback) {
    return value ? QString::fromStdString(*value) : QString::fromUtf8(fallback);
}

} // namespace

std::vector<Snapshot> filterSnapshots(const std::vector<Snapshot> &snapshots,
                                      const std::optional<QString> &nodeIdFilter) {
    std::vector<Snapshot> kept;
    const bool filtered = nodeIdFilter && !nodeIdFilter->isEmpty();
    const std::string node = filtered ? nodeIdFilter->toStdString() : std::string();
    // Node ids are compared exactly, case included. Once a filter applies, snapshots that carry no
    // node id are dropped.
    for (const auto &snapshot : snapshots)
        if (!filtered || (snapshot.nodeId && *snapshot.nodeId == node))
            kept.push_back(snapshot);
    // The sort must be stable to keep ties in input order: a, b, c with times 5, 9, 5 come out as
    // b, a, c.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Snapshot &a, const Snapshot &b) { return a.createdAtMs > b.createdAtMs; });
    return kept;
}

RunSnapshotsViewModel::RunSnapshotsViewModel(QuenlarkClient *client, QString runId, std::optional<QString> nodeIdFilter,
                                             AppNotifications *notifications, QObject *parent)
    : QObject(parent), m_client(client), m_notifications(notifications), m_runId(std::move(runId)),
      m_nodeIdFilter(std::move(nodeIdFilter)) {
    m_rows = new RowList<RunSnapshotRow>(
        {{IdRole, "snapshotId"},
         {SlugRole, "slug"},
         {TitleRole, "title"},
         {NodeRole, "node"},
         {KindRole, "kind"},
         {CreatedRole, "created"},
         {SelectedRole, "selected"}},
        [](const RunSnapshotRow &row, int role) -> QVariant {
            const Snapshot &s = row.snapshot;
            switch (role) {
            case IdRole: return QString::fromStdString(s.id);
            case SlugRole: return accessibilityIdentifierSlug(QString::fromStdString(s.id));
            case TitleRole: return text(s.label, s.id.c_str());
            case NodeRole: return text(s.nodeId, "run");
            case KindRole: return text(s.kind, "manual").toUpper();
            case CreatedRole: return createdText(s.createdAtMs);
            // The selected flag is stored in the row, not looked up here, so a new selection shows
            // only after rebuild() has made new rows.
            case SelectedRole: return row.selected;
            default: return {};
            }
        },
        this);
}

RunSnapshotsViewModel::~RunSnapshotsViewModel() = default;

QAbstractItemModel *RunSnapshotsViewModel::snapshotsModel() const { return m_rows; }

QString RunSnapshotsViewModel::subtitle() const {
    QString text = QStringLiteral("Run ") + shortRunId(m_runId);
    if (m_nodeIdFilter && !m_nodeIdFilter->isEmpty())
        text += QStringLiteral(" · Node ") + *m_nodeIdFilter;
    return text;
}

// Falls back to the newest snapshot when no id is stored or the stored id is not in the list, so
// the result is null only for an empty list. The pointer refers into m_filtered and must not be
// kept across a rebuild().
const Snapshot *RunSnapshotsViewModel::selectedSnapshot() const {
    if (m_selectedSnapshotId)
        for (const auto &snapshot : m_filtered)
            if (snapshot.id == *m_selectedSnapshotId)
                return &snapshot;
    return m_filtered.empty() ? nullptr : &m_filtered.front();
}

QVariantMap RunSnapshotsViewModel::selectedSnapshotFields() const {
    const Snapshot *s = selectedSnapshot();
    if (!s)
        return {};
    // The relative text is measured against the clock at the time of the call, so it moves on only
    // when the fields are read again.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    return {{QStringLiteral("title"), text(s->label, s->id.c_str())},
            {QStringLiteral("id"), QString::fromStdString(s->id)},
            {QStringLiteral("runId"), QString::fromStdString(s->runId)},
            {QStringLiteral("node"), text(s->nodeId, "-")},
            {QStringLiteral("kind"), text(s->kind, "manual")},
            {QStringLiteral("created"), createdText(s->createdAtMs)},
            {QStringLiteral("relative"), QString::fromStdString(DateFormatters::relativeDateFormatter().localizedString(
                                             dateFromMilliseconds(s->createdAtMs), dateFromMilliseconds(now)))},
            {QStringLiteral("parent"), text(s->parentId, "-")}};
}

void RunSnapshotsViewModel::rebuild() {
    m_filtered = filterSnapshots(m_snapshots, m_nodeIdFilter);
    // This searches m_filtered, so it has to come after the assignment above. Through the
    // fallback, the first row is marked even when no id is stored.
    const Snapshot *selected = selectedSnapshot();
    std::vector<RunSnapshotRow> rows;
    rows.reserve(m_filtered.size());
    for (const auto &snapshot : m_filtered)
        rows.push_back({snapshot, selected && selected->id == snapshot.id});
    m_rows->setRows(std::move(rows));
    emit listChanged();
}

// A QCoro task starts at once and runs on after its Task object is dropped, so discarding it here
// does not cancel the load.
void RunSnapshotsViewModel::refresh() { loadSnapshots(); }

QCoro::Task<> RunSnapshotsViewModel::loadSnapshots() {
    // Each load takes a new number. If load 2 starts while load 1 waits, the reply to 1 finds 1 !=
    // 2 and leaves without clearing m_isLoading, which stays set until the reply to 2 arrives.
    const quint64 generation = ++m_loadGeneration;
    if (!m_isLoading) {
        m_isLoading = true;
        emit isLoadingChanged();
    }
    if (m_error) {
        m_error.reset();
        emit errorChanged();
    }
    if (!m_client)
        co_return;
    QPointer self(this);
    auto result = co_await m_client->listSnapshots(m_runId.toStdString());
    // The null test must come first, because the second operand reads a member through self.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result) {
        self->m_snapshots = std::move(*result);
        // The list is filtered here as well as in rebuild() because the selection has to be
        // settled before the rows are marked.
        const auto filtered = filterSnapshots(self->m_snapshots, self->m_nodeIdFilter);
        const bool kept = self->m_selectedSnapshotId &&
                          std::any_of(filtered.begin(), filtered.end(),
                                      [&](const Snapshot &s) { return s.id == *self->m_selectedSnapshotId; });
        // A selected id that is no longer listed gives way to the newest snapshot, or to none when
        // the list is empty.
        if (!kept)
            self->m_selectedSnapshotId = filtered.empty() ? std::nullopt : std::optional(filtered.front().id);
        self->rebuild();
    } else {
        // A failed load leaves the earlier snapshots, rows and selection in place and changes only
        // the error.
        self->m_error = describe(result.error());
        emit self->errorChanged();
    }
    self->m_isLoading = false;
    emit self->isLoadingChanged();
}

void RunSnapshotsViewModel::select(const QString &snapshotId) {
    // The id is stored unchecked; for one that is not in the list, selectedSnapshot() answers with
    // the newest. The rows are rebuilt from the snapshots already held, without a new request.
    m_selectedSnapshotId = snapshotId.toStdString();
    rebuild();
}

void RunSnapshotsViewModel::fork() {
    if (const Snapshot *snapshot = selectedSnapshot())
        forkSnapshot(*snapshot);
}

void RunSnapshotsViewModel::replay() {
    if (const Snapshot *snapshot = selectedSnapshot())
        replaySnapshot(*snapshot);
}

void RunSnapshotsViewModel::close() {
    if (m_onClose)
        m_onClose();
}

// The snapshot is taken by value so that it lives in the coroutine's frame. A reference from
// fork() would point into m_filtered, which a reload can replace during the wait.
QCoro::Task<> RunSnapshotsViewModel::forkSnapshot(Snapshot snapshot) {
    if (!m_client)
        co_return;
    QPointer self(this);
    // Copied before the wait, because m_notifications cannot be read once the view model is gone.
    QPointer notifications = m_notifications;
    auto result = co_await m_client->forkRun(snapshot.id);
    if (result)
        report(self, notifications,
               QStringLiteral("Forked run ") + shortRunId(result->runId) + QStringLiteral(" from snapshot."),
               GUINotificationLevel::runUpdate);
    else
        report(self, notifications, QStringLiteral("Fork failed: ") + describe(result.error()),
               GUINotificationLevel::error);
}

// Follows the same lifetime rules as forkSnapshot(): own copy of the snapshot, guarded pointers
// taken before the wait.
QCoro::Task<> RunSnapshotsViewModel::replaySnapshot(Snapshot snapshot) {
    if (!m_client)
        co_return;
    QPointer self(this);
    QPointer notifications = m_notifications;
    auto result = co_await m_client->replayRun(snapshot.id);
    if (result)
        report(self, notifications, QStringLiteral("Replayed run as ") + shortRunId(result->runId) + u'.',
               GUINotificationLevel::runUpdate);
    else
        report(self, notifications, QStringLiteral("Replay failed: ") + describe(result.error()),
               GUINotificationLevel::error);
}

// A fork or replay outlives its sheet: with the sheet gone, only the toast.
void RunSnapshotsViewModel::report(const QPointer<RunSnapshotsViewModel> &self,
                                   const QPointer<AppNotifications> &notifications, const QString &text,
                                   GUINotificationLevel level) {
    // showActionMessage() raises the toast itself, so the other branch runs only without a view
    // model; otherwise the toast would appear twice.
    if (self)
        self->showActionMessage(text, level);
    else if (notifications)
        notifications->show(snapshotsTitle, text, level, false, 5.0);
}

void RunSnapshotsViewModel::showActionMessage(const QString &text, GUINotificationLevel level) {
    const QString color = QString::fromUtf8(notificationLevelTone(level));
    // Only a changed text or colour emits the signal, while the toast below is shown on every
    // call. Two identical failures in a row give one signal and two toasts.
    if (m_actionMessage != text || m_actionMessageColor != color) {
        m_actionMessage = text;
        m_actionMessageColor = color;
        emit actionMessageChanged();
    }
    if (m_notifications)
        m_notifications->show(snapshotsTitle, text, level, false, 5.0);
}

} // namespace Quenlark
