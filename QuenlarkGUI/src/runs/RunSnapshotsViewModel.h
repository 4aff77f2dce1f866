/*
 * Declares the object that QML binds to and the row type behind its list model. State comes in two
 * layers: the last successful reply, and the filtered list and rows that rebuild() derives from
 * it. The count, the selection flag and the selected fields share listChanged, so code that alters
 * what they read has to end in rebuild(). QML starts work through the invokable methods, which
 * drop the coroutine's task, while C++ callers can await the coroutines themselves.
 */
#pragma once
// RunSnapshotsViewModel: the snapshots sheet of one run. Lists the run's
// snapshots newest first (only one node's when filtered), keeps one selected,
// and forks or replays the selected one. The newest load wins. Reports go to
// the banner and as toasts titled "Run Snapshots". Main thread.

#include "gateway/QuenlarkClient.h"
#include "models/Snapshot.h"
#include "notifications/GUINotificationLevel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// A forward declaration is enough for the pointer member below; the source file includes the
// model's header.
template <typename Row> class RowList;

class AppNotifications;

struct RunSnapshotRow {
    Snapshot snapshot;
    bool selected = false;
    const std::string &id() const { return snapshot.id; }
    // Equality covers the selected flag too, so a row whose selection alone changed compares as
    // different.
    friend bool operator==(const RunSnapshotRow &, const RunSnapshotRow &) = default;
};

// The snapshots the sheet lists: only the node's when the filter is set and
// not empty, newest first, equal times in the engine's order.
std::vector<Snapshot> filterSnapshots(const std::vector<Snapshot> &snapshots,
                                      const std::optional<QString> &nodeIdFilter);

class RunSnapshotsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("RunSnapshotsViewModel is built by its presenter")
    Q_PROPERTY(QAbstractItemModel *snapshots READ snapshotsModel CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY listChanged)
    Q_PROPERTY(QVariantMap selectedSnapshot READ selectedSnapshotFields NOTIFY listChanged)
    Q_PROPERTY(QString actionMessage READ actionMessage NOTIFY actionMessageChanged)
    Q_PROPERTY(QString actionMessageColor READ actionMessageColor NOTIFY actionMessageChanged)

public:
    // The client and the notifications are not owned; both are held by QPointer and tested before
    // use, so either may be null or be deleted first. The run id and node filter stay fixed
    // afterwards, which lets the subtitle property be CONSTANT.
    RunSnapshotsViewModel(QuenlarkClient *client, QString runId, std::optional<QString> nodeIdFilter,
                          AppNotifications *notifications = nullptr, QObject *parent = nullptr);
    ~RunSnapshotsViewModel() override;

    // Replaces any earlier callback. With an empty one, close() does nothing.
    void setOnClose(std::function<void()> callback) { m_onClose = std::move(callback); }

    QAbstractItemModel *snapshotsModel() const;
    QString subtitle() const;
    bool isLoading() const { return m_isLoading; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    int count() const { return static_cast<int>(m_filtered.size()); }
    // True whenever the filtered list has an entry, since selectedSnapshot() falls back to the
    // first one.
    bool hasSelection() const { return selectedSnapshot() != nullptr; }
    const Snapshot *selectedSnapshot() const;
    QVariantMap selectedSnapshotFields() const;
    QString actionMessage() const { return m_actionMessage.value_or(QString()); }
    QString actionMessageColor() const { return m_actionMessageColor; }
    // The stored id as it stands: it can be unset, or name a snapshot outside the list, while
    // selectedSnapshot() returns another one.
    const std::optional<std::string> &selectedSnapshotId() const { return m_selectedSnapshotId; }
    const std::vector<Snapshot> &filteredSnapshots() const { return m_filtered; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void select(const QString &snapshotId);
    Q_INVOKABLE void fork();
    Q_INVOKABLE void replay();
    Q_INVOKABLE void close();

    QCoro::Task<> loadSnapshots();
    QCoro::Task<> forkSnapshot(Snapshot snapshot);
    QCoro::Task<> replaySnapshot(Snapshot snapshot);

signals:
    void isLoadingChanged();
    void errorChanged();
    void listChanged();
    void actionMessageChanged();

private:
    void showActionMessage(const QString &text, GUINotificationLevel level);
    // Static, because it has to work after the view model is destroyed; it must reach members only
    // through self.
    static void report(const QPointer<RunSnapshotsViewModel> &self, const QPointer<AppNotifications> &notifications,
                       const QString &text, GUINotificationLevel level);
    void rebuild();

    QPointer<QuenlarkClient> m_client;
    QPointer<AppNotifications> m_notifications;
    QString m_runId;
    std::optional<QString> m_nodeIdFilter;
    std::function<void()> m_onClose;
    // The whole reply, unfiltered and in the order received.
    std::vector<Snapshot> m_snapshots;
    std::vector<Snapshot> m_filtered;
    std::optional<std::string> m_selectedSnapshotId;
    // Starts true, so the sheet reads as loading before its first request. The first load
    // therefore emits no change when it begins.
    bool m_isLoading = true;
    std::optional<QString> m_error;
    // Unset until the first report, and then replaced but not cleared.
    std::optional<QString> m_actionMessage;
    QString m_actionMessageColor = QStringLiteral("textTertiary");
    // Number of the latest load; a reply that carries an older number is dropped.
    quint64 m_loadGeneration = 0;
    RowList<RunSnapshotRow> *m_rows = nullptr;
};

} // namespace Quenlark
