#pragma once
// SnapshotsRouteViewModel: the snapshots destination: the engine's runs,
// newest first, one of them selected (the first when none or a vanished one
// was chosen), a few facts about it, and "Open Snapshots", which hands the
// run to the window's snapshots sheet. A failed load empties the list and
// keeps the chosen run id. Each load carries a generation; an older load's
// reply is dropped. Main thread.

#include "foundation/RowListModel.h"
#include "models/RunSummary.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

struct SnapshotRunRow {
    RunSummary run;
    const std::string &id() const { return run.runId; }
    friend bool operator==(const SnapshotRunRow &, const SnapshotRunRow &) = default;
};

class SnapshotsRouteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window for its snapshots destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QAbstractListModel *runs READ runsModel CONSTANT)
    Q_PROPERTY(int runCount READ runCount NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedRunId READ selectedRunId NOTIFY selectionChanged)
    // Facts of the selected run: title, runId, status, started, elapsed (empty map when none).
    Q_PROPERTY(QVariantMap selectedRun READ selectedRun NOTIFY selectionChanged)

public:
    enum Role { RunIdRole = Qt::UserRole + 1, TitleRole, StatusRole, StatusColorRole, StartedRole, SlugRole };

    using OpenRunSnapshots = std::function<void(const RunSummary &)>;
    SnapshotsRouteViewModel(QuenlarkClient *client, OpenRunSnapshots onOpenRunSnapshots, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error.value_or(QString()); }
    QAbstractListModel *runsModel() { return &m_runs; }
    const std::vector<SnapshotRunRow> &runs() const { return m_runs.rows(); }
    int runCount() const { return int(m_runs.rows().size()); }
    QString selectedRunId() const;
    QVariantMap selectedRun() const;
    std::optional<RunSummary> selected() const;

    // Reloads the list (the screen starts one when it appears).
    Q_INVOKABLE void loadRuns();
    Q_INVOKABLE void select(const QString &runId);
    Q_INVOKABLE void openSnapshots();

signals:
    void isLoadingChanged();
    void errorChanged();
    void selectionChanged();

private:
    QCoro::Task<void> load();
    void setLoading(bool loading);
    void setError(const std::optional<QString> &error);

    QPointer<QuenlarkClient> m_client;
    OpenRunSnapshots m_onOpenRunSnapshots;
    RowList<SnapshotRunRow> m_runs;
    std::optional<QString> m_selectedRunId;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    int m_generation = 0;
};

} // namespace Quenlark
