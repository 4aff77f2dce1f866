#pragma once
// ApprovalsViewModel: the approvals screen. Lists the gates runs wait on
// (pending mode) or the recent decisions (history mode), keeps one item
// selected, shows it in the detail pane, and approves it or denies it after
// confirmation. Each refresh takes a new generation and applies its outcome
// only while it is still the latest; a failure keeps the lists and shows the
// error view and a warning toast. Decisions on different approvals may run at
// once, each marking only its own approval busy. Wait times advance on a
// 30-second clock. Reports go to toasts only; nothing is logged. Main thread
// only; a refresh or decision that ends after the screen is gone touches
// nothing.

#include "foundation/RowListModel.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/RunActions.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppNotifications;
class QuenlarkClient;

// One row of the list column, one role per field: a pending gate (kind
// "pending": wait time and its colour, synthetic, busy while its decision
// runs) or a decision of the history (kind "decision": its mark's symbol,
// colour name and action text).
struct ApprovalListRow {
    // "pending:<id>" or "decision:<id>".
    std::string rowId;
    QString approvalId;
    QString rowObjectName;
    QString kind;
    QString label;
    QString runId;
    QString waitTime;
    QString waitColor;
    bool synthetic = false;
    bool busy = false;
    bool selected = false;
    QString symbol;
    QString colorName;
    QString actionText;

    const std::string &id() const { return rowId; }
    friend bool operator==(const ApprovalListRow &, const ApprovalListRow &) = default;

    enum Role {
        RowIdRole = Qt::UserRole + 1,
        ApprovalIdRole,
        RowObjectNameRole,
        KindRole,
        LabelRole,
        RunIdRole,
        WaitTimeRole,
        WaitColorRole,
        SyntheticRole,
        BusyRole,
        SelectedRole,
        SymbolRole,
        ColorNameRole,
        ActionTextRole,
    };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const ApprovalListRow &row, int role);
};

class ApprovalsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the approvals destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool showHistory READ showHistory NOTIFY showHistoryChanged)
    Q_PROPERTY(QAbstractListModel *rows READ rowsModel CONSTANT)
    // The list's empty text, or "" while it shows rows or a refresh runs.
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY listChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY listChanged)
    // The list row of the selection, -1 without one.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY listChanged)
    // The detail pane: {title, rows: [{label, value}], synthetic, payload,
    // hasPayload, showActions, actionsEnabled}; empty with nothing selected.
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY listChanged)
    Q_PROPERTY(bool denyDialogOpen READ denyDialogOpen NOTIFY denyChanged)
    Q_PROPERTY(QString denyConfirmationMessage READ denyConfirmationText NOTIFY denyChanged)

public:
    // Milliseconds since 1970 of "now", read when the screen is made and at
    // each tick of the wait-time clock.
    using Clock = std::function<std::int64_t()>;

    // `clock` null reads the system clock. `notifications` may be null (no toasts).
    ApprovalsViewModel(QuenlarkClient *client, AppNotifications *notifications, Clock clock = {},
                       QObject *parent = nullptr);
    ~ApprovalsViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool showHistory() const { return m_showHistory; }
    QAbstractListModel *rowsModel() { return &m_rows; }
    QString emptyMessage() const;
    const std::optional<std::string> &selectedId() const { return m_selectedId; }
    QString selectedIdText() const { return QString::fromStdString(m_selectedId.value_or(std::string())); }
    bool hasSelection() const { return selectedApproval() != nullptr; }
    int selectedRow() const;
    QVariantMap detail() const;
    bool denyDialogOpen() const { return m_pendingDenyApproval.has_value(); }
    QString denyConfirmationText() const;
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    std::int64_t waitTimeNow() const { return m_waitTimeNow; }
    const std::set<std::string> &actionInFlight() const { return m_actionInFlight; }
    const std::optional<Approval> &pendingDenyApproval() const { return m_pendingDenyApproval; }

    // The lists as loaded: in history mode `approvals` holds the decisions
    // as approvals.
    const std::vector<Approval> &approvals() const { return m_approvals; }
    const std::vector<ApprovalDecision> &decisions() const { return m_decisions; }
    // What the list shows: everything in history mode, the pending approvals otherwise.
    std::vector<Approval> displayedApprovals() const;
    // The selected approval's row in `shown`, -1 when it is not there.
    int shownRow(const std::vector<Approval> &shown) const;
    const Approval *selectedApproval() const;
    // The selected decision, in history mode only.
    const ApprovalDecision *selectedDecision() const;

    // Loads the list of the current mode (see the header comment).
    QCoro::Task<void> refresh();
    // Starts refresh and returns at once (refresh button, Retry).
    Q_INVOKABLE void scheduleRefresh();
    Q_INVOKABLE void toggleHistory();
    // The screen was shown (first refresh, the clock starts) or went away.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void select(const QString &id);
    // Moves the selection up (-1) or down (+1) the displayed list.
    Q_INVOKABLE void selectAdjacent(int delta);
    // Up, Down, Page Up, Page Down, Home and End move the selection the way
    // every list does (controls/KeyboardList.h); returns whether `key` was one
    // of them (Return and Enter are left to the screen).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);

    QCoro::Task<void> approve(Approval approval);
    QCoro::Task<void> deny(Approval approval);
    void requestDeny(const Approval &approval);
    // The action bar's buttons, on the selected approval.
    Q_INVOKABLE void approveSelected();
    Q_INVOKABLE void requestDenySelected();
    // The deny dialog's "Deny Approval" (the approval goes to the deny flow
    // before the dialog is cleared) and its dismissal.
    Q_INVOKABLE void confirmDeny();
    Q_INVOKABLE void cancelDeny();

    // A tick of the wait-time clock: "now" is read again.
    void advanceClock();
    bool clockRunning() const { return m_clock.isActive(); }

signals:
    void isLoadingChanged();
    void errorChanged();
    void showHistoryChanged();
    void listChanged();
    void denyChanged();

private:
    QCoro::Task<void> decide(bool approving, Approval approval);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void reconcileSelection();
    // Rebuilds the rows from the lists and announces the new state.
    void publish();
    void toast(const QString &title, const QString &message, GUINotificationLevel level) const;

    QPointer<QuenlarkClient> m_client;
    QPointer<AppNotifications> m_notifications;
    // Takes the decisions; the toasts are this screen's own.
    RunActions m_actions;
    Clock m_now;
    std::vector<Approval> m_approvals;
    std::vector<ApprovalDecision> m_decisions;
    std::optional<std::string> m_selectedId;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    bool m_showHistory = false;
    std::int64_t m_loadGeneration = 0;
    std::set<std::string> m_actionInFlight;
    std::optional<Approval> m_pendingDenyApproval;
    std::int64_t m_waitTimeNow = 0;
    QTimer m_clock;
    RowList<ApprovalListRow> m_rows;
};

} // namespace Quenlark
