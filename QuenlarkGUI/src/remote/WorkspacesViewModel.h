#pragma once
// WorkspacesViewModel: the workspaces screen. Lists the cloud workspaces or
// their snapshots through the engine client (locally the hosted-repository
// tool, in remote mode the live stores), and creates, suspends, resumes,
// forks, snapshots, restores and deletes them, or opens a workspace as a
// remote tab. Each load takes a new generation and applies its outcome only
// while it is still the latest and its list mode is still selected. While the
// remote runtime boots, nothing is loaded and the boot panel shows; the first
// `active` or `reconnecting` phase loads. Actions mark their record in flight
// until the reload after them has returned; a failure shows the error view.
// Main thread only; a task that ends after the screen is gone touches nothing.

#include "controls/PendingQuestion.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"
#include "remote/RemoteModeStatus.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class CallError;
class QuenlarkClient;

// The delete a row asked about, held until its dialog is answered.
struct WorkspacesDeleteQuestion {
    enum class Kind { workspace, snapshot };
    Kind kind = Kind::workspace;
    std::string id;
    friend bool operator==(const WorkspacesDeleteQuestion &, const WorkspacesDeleteQuestion &) = default;
};

class WorkspacesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the workspaces destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    // "Workspaces" or "Snapshots".
    Q_PROPERTY(QString selectedMode READ selectedModeName NOTIFY stateChanged)
    Q_PROPERTY(QStringList modes READ modes CONSTANT)
    // [{id, objectName, name, status, statusColor, createdAt, symbol,
    //   symbolColor, busy, selected, showsOpen, canSuspend, canResume}]
    Q_PROPERTY(QVariantList workspaceRows READ workspaceRows NOTIFY stateChanged)
    // [{id, objectName, title, workspaceLine, createdAt, hasWorkspace, busy}]
    Q_PROPERTY(QVariantList snapshotRows READ snapshotRows NOTIFY stateChanged)
    // The empty state of the shown list ("" while it has rows or loads).
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY stateChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY stateChanged)
    Q_PROPERTY(bool showCreate READ showCreate NOTIFY stateChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmitCreate READ canSubmitCreate NOTIFY stateChanged)
    Q_PROPERTY(bool bootBlocked READ bootBlocked NOTIFY stateChanged)
    Q_PROPERTY(QString bootTitle READ bootTitle NOTIFY stateChanged)
    Q_PROPERTY(QString bootSubtitle READ bootSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool showsCancelBoot READ showsCancelBoot NOTIFY stateChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY stateChanged)
    Q_PROPERTY(bool deleteWorkspaceDialogOpen READ deleteWorkspaceDialogOpen NOTIFY stateChanged)
    Q_PROPERTY(bool deleteSnapshotDialogOpen READ deleteSnapshotDialogOpen NOTIFY stateChanged)

public:
    enum class Mode { workspaces, snapshots };

    // `remote` null: a status that reports local mode. The screen follows
    // `remote` for its life: a window gives it a status that stays while the
    // process's remote mode behind it is given later (a new one counts as a
    // phase change, so a window that joins an active session loads).
    WorkspacesViewModel(QuenlarkClient *client, RemoteModeStatus *remote, QObject *parent = nullptr);
    ~WorkspacesViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    Mode selectedMode() const { return m_mode; }
    QString selectedModeName() const;
    QStringList modes() const;
    QVariantList workspaceRows() const;
    QVariantList snapshotRows() const;
    QString emptyMessage() const;
    QString emptySymbol() const;
    bool showCreate() const { return m_showCreate; }
    QString newName() const { return m_newName; }
    void setNewName(const QString &name);
    bool isCreating() const { return m_isCreating; }
    bool canSubmitCreate() const { return !m_newName.isEmpty() && !m_isCreating; }
    bool bootBlocked() const;
    QString bootTitle() const;
    QString bootSubtitle() const;
    bool showsCancelBoot() const;
    bool reconnecting() const;
    bool deleteWorkspaceDialogOpen() const { return asksToDelete(WorkspacesDeleteQuestion::Kind::workspace); }
    bool deleteSnapshotDialogOpen() const { return asksToDelete(WorkspacesDeleteQuestion::Kind::snapshot); }

    const std::vector<Workspace> &workspaces() const { return m_workspaces; }
    const std::vector<WorkspaceSnapshot> &snapshots() const { return m_snapshots; }
    const std::set<std::string> &actionInFlight() const { return m_actionInFlight; }
    const std::optional<std::string> &selectedWorkspaceId() const { return m_selectedWorkspaceId; }
    const std::optional<WorkspacesDeleteQuestion> &pendingDelete() const { return m_pendingDelete.pending(); }
    std::int64_t loadGeneration() const { return m_loadGeneration; }

    // Loads the list of the selected mode.
    QCoro::Task<void> load();
    // The screen was shown: loads unless the boot gate is closed.
    QCoro::Task<void> firstLoad();
    Q_INVOKABLE void appear();
    Q_INVOKABLE void scheduleLoad();
    // A mode tab: empties the list left and loads unless the gate is closed.
    Q_INVOKABLE void selectMode(const QString &mode);
    void selectMode(Mode mode);

    Q_INVOKABLE void toggleCreateForm();
    Q_INVOKABLE void cancelCreate();
    QCoro::Task<void> performCreate();
    Q_INVOKABLE void submitCreate();

    QCoro::Task<void> performSuspend(Workspace workspace);
    QCoro::Task<void> performResume(Workspace workspace);
    QCoro::Task<void> performFork(Workspace workspace);
    QCoro::Task<void> performSnapshot(Workspace workspace);
    QCoro::Task<void> performDelete(Workspace workspace);
    QCoro::Task<void> performRestore(WorkspaceSnapshot snapshot);
    QCoro::Task<void> performOpenSnapshotWorkspace(WorkspaceSnapshot snapshot);
    QCoro::Task<void> performDeleteSnapshot(WorkspaceSnapshot snapshot);

    // Row buttons, by record id ("suspend", "resume", "fork", "snapshot";
    // "restore", "open").
    Q_INVOKABLE void startWorkspaceAction(const QString &action, const QString &workspaceId);
    Q_INVOKABLE void startSnapshotAction(const QString &action, const QString &snapshotId);
    Q_INVOKABLE void requestDeleteWorkspace(const QString &workspaceId);
    Q_INVOKABLE void requestDeleteSnapshot(const QString &snapshotId);
    Q_INVOKABLE void confirmDeleteWorkspace();
    Q_INVOKABLE void confirmDeleteSnapshot();
    // However a dialog closes, its target is cleared.
    Q_INVOKABLE void dismissDeleteDialogs();
    Q_INVOKABLE void openRemoteTab(const QString &workspaceId);
    Q_INVOKABLE void cancelBoot();

signals:
    void stateChanged();

private:
    // Marks the row busy; false when there is no client to ask.
    bool beginRowAction(const std::string &id);
    QCoro::Task<void> rowAction(std::string id, QCoro::Task<std::expected<void, CallError>> call);
    void finishAction(const std::string &id);
    void recordActionFailure(const QString &description, const std::string &id);
    void setError(std::optional<QString> error);
    bool asksToDelete(WorkspacesDeleteQuestion::Kind kind) const {
        return m_pendingDelete.isPending() && m_pendingDelete.pending()->kind == kind;
    }
    // The pending delete of that kind, answered yes; none when another was asked.
    std::optional<std::string> takeDelete(WorkspacesDeleteQuestion::Kind kind);
    void onRemoteChanged();
    RemoteModePhase phase() const;
    const Workspace *workspaceById(const std::string &id) const;
    const WorkspaceSnapshot *snapshotById(const std::string &id) const;

    QPointer<QuenlarkClient> m_client;
    QPointer<RemoteModeStatus> m_remote;
    std::optional<RemoteModePhase> m_lastPhase;
    std::vector<Workspace> m_workspaces;
    std::vector<WorkspaceSnapshot> m_snapshots;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    Mode m_mode = Mode::workspaces;
    std::int64_t m_loadGeneration = 0;
    bool m_showCreate = false;
    QString m_newName;
    bool m_isCreating = false;
    std::set<std::string> m_actionInFlight;
    PendingQuestion<WorkspacesDeleteQuestion> m_pendingDelete;
    std::optional<std::string> m_selectedWorkspaceId;
};

} // namespace Quenlark
