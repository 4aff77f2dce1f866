#pragma once
// RunInspectViewModel: the run inspection screen of one run. Loads the run and
// its tasks (the newest load wins), shows them as a list or a DAG with one
// selected task, and carries the run's actions: live chat, snapshots, hijack
// and watch in a terminal, rerun, and the approval decision with its deny
// confirmation. Reports go to the banner and as toasts titled "Run
// Inspector". Main thread.

#include "gateway/QuenlarkClient.h"
#include "models/RunInspection.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/PendingConfirmation.h"
#include "runkit/RunPresentation.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>

namespace Quenlark {

template <typename Row> class RowList;

class AppNotifications;
class RunActions;
class RunSnapshotsViewModel;

// One task row of the inspection: the task and its place in the list.
struct RunInspectTaskRow {
    RunTask task;
    int index = 0;
    bool selected = false;
    bool last = false;
    std::string key;
    const std::string &id() const { return key; }
    friend bool operator==(const RunInspectTaskRow &, const RunInspectTaskRow &) = default;
};

// What the node inspect sheet shows of one task; all empty while no sheet is
// up.
struct NodeInspectFields {
    Q_GADGET
    QML_VALUE_TYPE(nodeInspectFields)
    // "run-1234 · build": the short run id and the task's name.
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString nodeId MEMBER nodeId CONSTANT)
    Q_PROPERTY(QString stateText MEMBER stateText CONSTANT)
    Q_PROPERTY(QString stateSymbol MEMBER stateSymbol CONSTANT)
    // A Theme colour's name.
    Q_PROPERTY(QString stateColor MEMBER stateColor CONSTANT)
    // "-" where the task has none.
    Q_PROPERTY(QString iteration MEMBER iteration CONSTANT)
    Q_PROPERTY(QString attempt MEMBER attempt CONSTANT)
    Q_PROPERTY(QString updated MEMBER updated CONSTANT)
    // "5 min. ago"; hasRelative is false for a task never updated.
    Q_PROPERTY(QString relative MEMBER relative CONSTANT)
    Q_PROPERTY(bool hasRelative MEMBER hasRelative CONSTANT)
    Q_PROPERTY(QString runId MEMBER runId CONSTANT)

public:
    QString subtitle;
    QString label;
    QString nodeId;
    QString stateText;
    QString stateSymbol;
    QString stateColor;
    QString iteration;
    QString attempt;
    QString updated;
    QString relative;
    bool hasRelative = false;
    QString runId;
};

class RunInspectViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("RunInspectViewModel is built by the router")
    Q_PROPERTY(QString runId READ runId CONSTANT)
    Q_PROPERTY(QAbstractItemModel *tasks READ tasks CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool hasInspection READ hasInspection NOTIFY inspectionChanged)
    Q_PROPERTY(int taskCount READ taskCount NOTIFY inspectionChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY inspectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY inspectionChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY inspectionChanged)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY inspectionChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY inspectionChanged)
    Q_PROPERTY(QVariantList facts READ facts NOTIFY factsChanged)
    Q_PROPERTY(QVariant startedAtMs READ startedAtMs NOTIFY inspectionChanged)
    Q_PROPERTY(QVariant finishedAtMs READ finishedAtMs NOTIFY inspectionChanged)
    Q_PROPERTY(bool elapsedTicks READ elapsedTicks NOTIFY inspectionChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int selectedTaskIndex READ selectedTaskIndex WRITE setSelectedTaskIndex NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selectedTask READ selectedTask NOTIFY selectionChanged)
    Q_PROPERTY(QString actionMessage READ actionMessage NOTIFY actionMessageChanged)
    Q_PROPERTY(QString actionMessageColor READ actionMessageColor NOTIFY actionMessageChanged)
    Q_PROPERTY(bool hijacking READ hijacking NOTIFY busyChanged)
    Q_PROPERTY(bool rerunning READ rerunning NOTIFY busyChanged)
    Q_PROPERTY(bool approvalActionInFlight READ approvalActionInFlight NOTIFY busyChanged)
    Q_PROPERTY(bool showsApprovalGroup READ showsApprovalGroup NOTIFY inspectionChanged)
    Q_PROPERTY(bool hasPendingApprovalTask READ hasPendingApprovalTask NOTIFY inspectionChanged)
    Q_PROPERTY(bool hasTerminalHook READ hasTerminalHook NOTIFY hooksChanged)
    Q_PROPERTY(bool denyDialogVisible READ denyDialogVisible NOTIFY dialogsChanged)
    Q_PROPERTY(QString denyDialogMessage READ denyDialogMessage NOTIFY dialogsChanged)
    Q_PROPERTY(Quenlark::NodeInspectFields nodeInspectSelection READ nodeInspectSelection NOTIFY dialogsChanged)
    Q_PROPERTY(bool nodeInspectVisible READ nodeInspectVisible NOTIFY dialogsChanged)
    Q_PROPERTY(bool showingSnapshots READ showingSnapshots NOTIFY dialogsChanged)
    Q_PROPERTY(QString snapshotsNodeFilter READ snapshotsNodeFilter NOTIFY dialogsChanged)
    // The snapshots sheet's own model while the sheet is shown, fresh each time.
    Q_PROPERTY(QObject *snapshotsSheet READ snapshotsSheet NOTIFY dialogsChanged)

public:
    using OpenLiveChat = std::function<void(const QString &runId, const std::optional<QString> &nodeId)>;
    using SummaryRefreshed = std::function<void(const RunSummary &run)>;
    // Runs a callable on a later turn of the event loop (after the close).
    using Defer = std::function<void(std::function<void()>)>;

    RunInspectViewModel(QuenlarkClient *client, QString runId, AppNotifications *notifications = nullptr,
                        QObject *parent = nullptr);
    ~RunInspectViewModel() override;

    void setOnOpenLiveChat(OpenLiveChat callback) { m_onOpenLiveChat = std::move(callback); }
    void setOnRunSummaryRefreshed(SummaryRefreshed callback) { m_onRunSummaryRefreshed = std::move(callback); }
    void setOnClose(std::function<void()> callback) { m_onClose = std::move(callback); }
    void setTerminalCommandHook(TerminalCommandHook hook);
    void setDefer(Defer defer) { m_defer = std::move(defer); }

    QString runId() const { return m_runId; }
    QAbstractItemModel *tasks() const;
    bool isLoading() const { return m_isLoading; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool hasInspection() const { return m_inspection.has_value(); }
    int taskCount() const { return m_inspection ? static_cast<int>(m_inspection->tasks.size()) : 0; }
    const std::optional<RunInspection> &inspection() const { return m_inspection; }
    QString displayTitle() const;
    QString subtitle() const;
    QString statusLabel() const;
    QString statusColor() const;
    QString progressText() const;
    // The fact chips after the badge: [{label, value}], "Elapsed" last.
    QVariantList facts() const;
    QVariant startedAtMs() const;
    QVariant finishedAtMs() const;
    bool elapsedTicks() const;
    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    int selectedTaskIndex() const { return m_selectedTaskIndex; }
    void setSelectedTaskIndex(int index);
    QVariantMap selectedTask() const;
    QString actionMessage() const { return m_actionMessage.value_or(QString()); }
    QString actionMessageColor() const { return m_actionMessageColor; }
    bool hijacking() const { return m_hijacking; }
    bool rerunning() const { return m_rerunning; }
    bool approvalActionInFlight() const { return m_approvalActionInFlight; }
    bool showsApprovalGroup() const;
    bool hasPendingApprovalTask() const;
    bool hasTerminalHook() const;
    bool denyDialogVisible() const { return m_pendingDeny.isPending(); }
    QString denyDialogMessage() const;
    NodeInspectFields nodeInspectSelection() const;
    bool nodeInspectVisible() const { return m_nodeInspectSelection.has_value(); }
    bool showingSnapshots() const { return m_showingSnapshots; }
    QString snapshotsNodeFilter() const { return m_snapshotsNodeFilter.value_or(QString()); }
    QObject *snapshotsSheet() const;
    const std::optional<QString> &snapshotsNodeFilterValue() const { return m_snapshotsNodeFilter; }
    const std::optional<RunConfirmation> &pendingDeny() const { return m_pendingDeny.pending(); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void close();
    Q_INVOKABLE void openLiveChat(const QString &nodeId = {});
    Q_INVOKABLE void openSnapshots();
    Q_INVOKABLE void openNodeSnapshots(const QString &nodeId);
    Q_INVOKABLE void closeSnapshots();
    Q_INVOKABLE void selectTask(int index);
    Q_INVOKABLE void inspectTask(int index);
    Q_INVOKABLE void closeNodeInspector();
    // From the node inspect sheet: close it, then open on the next turn.
    Q_INVOKABLE void nodeSheetChat();
    Q_INVOKABLE void nodeSheetSnapshots();
    Q_INVOKABLE void startHijack();
    Q_INVOKABLE void watchRun();
    Q_INVOKABLE void triggerRerun();
    Q_INVOKABLE void approvePending();
    Q_INVOKABLE void requestDenyPending();
    Q_INVOKABLE void confirmDeny();
    Q_INVOKABLE void cancelDeny();

    QCoro::Task<> loadRunInspection();
    QCoro::Task<> approve(RunTask task);
    QCoro::Task<> deny(RunTask task);
    QCoro::Task<> decide(RunTask task, bool approve);
    QCoro::Task<> hijack();
    QCoro::Task<> rerun();
    // The banner's text and a toast; the banner's tone follows the level.
    void setActionMessage(const QString &text, GUINotificationLevel level);

    // Free helpers of the screen's texts.
    static QString progressTextOf(const std::optional<RunInspection> &inspection);
    // "build · iter 0 · attempt #1 · 5 min. ago".
    static QString taskMetaLine(const RunTask &task, std::int64_t nowMs);
    // The fields of the node inspect sheet for a task of `runId`.
    static NodeInspectFields nodeInspectFields(const QString &runId, const RunTask &task, std::int64_t nowMs);

signals:
    void isLoadingChanged();
    void errorChanged();
    void inspectionChanged();
    void factsChanged();
    void modeChanged();
    void selectionChanged();
    void actionMessageChanged();
    void busyChanged();
    void hooksChanged();
    void dialogsChanged();

private:
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void clampSelection();
    void rebuildTasks();
    void setBusy(bool &flag, bool value);
    void closeThen(std::function<void()> open);
    void presentSnapshots(std::optional<QString> nodeFilter);
    const RunTask *pendingApproval() const;

    QPointer<QuenlarkClient> m_client;
    QPointer<AppNotifications> m_notifications;
    QString m_runId;
    OpenLiveChat m_onOpenLiveChat;
    SummaryRefreshed m_onRunSummaryRefreshed;
    std::function<void()> m_onClose;
    Defer m_defer;
    RunActions *m_actions = nullptr;

    std::optional<RunInspection> m_inspection;
    QString m_mode = QStringLiteral("List");
    int m_selectedTaskIndex = 0;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_actionMessage;
    QString m_actionMessageColor = QStringLiteral("textTertiary");
    bool m_hijacking = false;
    bool m_rerunning = false;
    bool m_approvalActionInFlight = false;
    PendingConfirmation m_pendingDeny;
    std::optional<RunTask> m_nodeInspectSelection;
    bool m_showingSnapshots = false;
    std::optional<QString> m_snapshotsNodeFilter;
    QPointer<RunSnapshotsViewModel> m_snapshotsSheet;
    quint64 m_loadGeneration = 0;
    RowList<RunInspectTaskRow> *m_tasks = nullptr;
};

} // namespace Quenlark
