#pragma once
// PelloryWorkflowsViewModel: the hosted repository's workflows screen. Lists
// the workflow definitions (newest load wins), keeps the selection across
// loads, reads the repository for the header and the default ref, and
// triggers a run of the selected workflow against a git ref. Writes no log
// of its own. Main thread only.

#include "foundation/DateFormatters.h"
#include "foundation/RowListModel.h"
#include "models/PelloryRepo.h"
#include "models/PelloryWorkflow.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// What a list row shows of a workflow, one role each.
struct PelloryWorkflowListRow {
    // The workflow's id in decimal.
    std::string rowId;
    // "#1 CI".
    QString heading;
    QString path;
    // "updated … | created …".
    QString times;
    bool isActive = false;

    const std::string &id() const { return rowId; }
    friend bool operator==(const PelloryWorkflowListRow &, const PelloryWorkflowListRow &) = default;

    enum Role { RowIdRole = Qt::UserRole + 1, HeadingRole, PathRole, TimesRole, IsActiveRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const PelloryWorkflowListRow &row, int role);
};

// The row of `workflow`, its times relative to `now`.
PelloryWorkflowListRow pelloryWorkflowListRow(const PelloryWorkflow &workflow, Date now);

class PelloryWorkflowsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the workflows destination of the hosted repository")
    Q_PROPERTY(QString repoLabel READ repoLabelText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *workflows READ workflowsModel CONSTANT)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    // The selected id as text (ids are 64-bit; QML numbers are not exact
    // beyond 2^53); empty without a selection.
    Q_PROPERTY(QString selectedWorkflowID READ selectedWorkflowIDText NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    // {name, displayPath, infoRows: [{label, value}]}; empty without one.
    Q_PROPERTY(QVariantMap selectedWorkflow READ selectedWorkflowFields NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedWorkflow READ hasSelectedWorkflow NOTIFY stateChanged)
    Q_PROPERTY(QString actionMessage READ actionMessageText NOTIFY stateChanged)
    Q_PROPERTY(bool showRunPrompt READ showRunPrompt NOTIFY stateChanged)
    Q_PROPERTY(QString refInput READ refInput WRITE setRefInput NOTIFY stateChanged)
    Q_PROPERTY(QString promptError READ promptErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool isTriggering READ isTriggering NOTIFY stateChanged)

public:
    // `now` gives the rows' reference time (the clock unless a test sets one).
    explicit PelloryWorkflowsViewModel(QuenlarkClient *client, std::function<Date()> now = currentDate,
                                       QObject *parent = nullptr);
    ~PelloryWorkflowsViewModel() override;

    const std::optional<PelloryRepo> &repo() const { return m_repo; }
    QString repoLabelText() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    bool hasLoadError() const { return m_loadError.has_value(); }
    const std::vector<PelloryWorkflow> &workflows() const { return m_workflows; }
    QAbstractListModel *workflowsModel() { return &m_rows; }
    bool showEmptyState() const { return m_workflows.empty() && !m_isLoading; }
    const std::optional<std::int64_t> &selectedWorkflowID() const { return m_selectedWorkflowID; }
    QString selectedWorkflowIDText() const {
        return m_selectedWorkflowID ? QString::number(*m_selectedWorkflowID) : QString();
    }
    int selectedIndex() const;
    std::optional<PelloryWorkflow> selectedWorkflow() const;
    QVariantMap selectedWorkflowFields() const;
    bool hasSelectedWorkflow() const { return selectedWorkflow().has_value(); }
    const std::optional<QString> &actionMessage() const { return m_actionMessage; }
    QString actionMessageText() const { return m_actionMessage.value_or(QString()); }
    bool showRunPrompt() const { return m_showRunPrompt; }
    QString refInput() const { return m_refInput; }
    void setRefInput(const QString &ref);
    const std::optional<QString> &promptError() const { return m_promptError; }
    QString promptErrorText() const { return m_promptError.value_or(QString()); }
    bool isTriggering() const { return m_isTriggering; }
    int loadGeneration() const { return m_loadGeneration; }

    QCoro::Task<void> loadWorkflows();
    QCoro::Task<void> triggerSelectedWorkflow();

    Q_INVOKABLE void appear();
    // The refresh button, F5 and Retry.
    Q_INVOKABLE void refresh();
    void selectWorkflow(std::int64_t id);
    // A row's id as its text; text that is no id changes nothing.
    Q_INVOKABLE void selectWorkflow(const QString &id);
    Q_INVOKABLE void selectWorkflowAt(int index);
    // Up, Down, Page Up, Page Down, Home and End move the selection as in
    // every list (controls/KeyboardList); false for any other key, Return
    // included (the list re-selects its row itself).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    Q_INVOKABLE void openRunPrompt();
    Q_INVOKABLE void closeRunPrompt();
    Q_INVOKABLE void run();

signals:
    void stateChanged();

private:
    void publishRows();

    QPointer<QuenlarkClient> m_client;
    std::function<Date()> m_now;
    std::optional<PelloryRepo> m_repo;
    std::vector<PelloryWorkflow> m_workflows;
    std::optional<std::int64_t> m_selectedWorkflowID;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    int m_loadGeneration = 0;
    std::optional<QString> m_actionMessage;
    bool m_showRunPrompt = false;
    QString m_refInput;
    std::optional<QString> m_promptError;
    bool m_isTriggering = false;
    RowList<PelloryWorkflowListRow> m_rows;
};

} // namespace Quenlark
