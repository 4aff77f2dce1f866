#pragma once
// TriggersViewModel: the cron triggers screen. Lists the engine's cron
// triggers, enables, disables and deletes them (a delete after a
// confirmation), and creates new ones from the inline form. Loads are
// numbered and only the latest one's answer is applied; toggles and deletes
// are guarded per trigger by a set of busy ids and apply their change to the
// list as it is when they end, matching entries by id. Main thread only; a
// call that ends after the screen is gone touches nothing.

#include "foundation/RowListModel.h"
#include "models/CronSchedule.h"
#include "workflows/TriggerListRow.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// The delete confirmation's message for a trigger id, or the general one.
QString triggerDeleteMessage(const std::optional<std::string> &id);
// The create form's message for the two field texts, or an empty text.
QString triggerCreateValidationMessage(const QString &pattern, const QString &workflowPath);

class TriggersViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the triggers destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY stateChanged)
    // "error", "loading", "empty" or "list": what the content shows.
    Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)
    Q_PROPERTY(QString actionError READ actionErrorText NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(bool showCreateForm READ showCreateForm NOTIFY stateChanged)
    Q_PROPERTY(QString newPattern READ newPattern WRITE setNewPattern NOTIFY stateChanged)
    Q_PROPERTY(QString newWorkflowPath READ newWorkflowPath WRITE setNewWorkflowPath NOTIFY stateChanged)
    Q_PROPERTY(QString createError READ createErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString createValidationMessage READ createValidationMessage NOTIFY stateChanged)
    Q_PROPERTY(bool hasDeleteTarget READ hasDeleteTarget NOTIFY stateChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY stateChanged)

public:
    explicit TriggersViewModel(QuenlarkClient *client, QObject *parent = nullptr);
    ~TriggersViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    QString contentState() const;
    const std::optional<QString> &actionError() const { return m_actionError; }
    QString actionErrorText() const { return m_actionError.value_or(QString()); }
    const std::vector<CronSchedule> &crons() const { return m_crons; }
    QAbstractListModel *rowsModel() { return &m_rows; }
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    bool isBusy(const std::string &id) const { return m_actionInFlight.contains(id); }

    bool showCreateForm() const { return m_showCreateForm; }
    QString newPattern() const { return m_newPattern; }
    void setNewPattern(const QString &text);
    QString newWorkflowPath() const { return m_newWorkflowPath; }
    void setNewWorkflowPath(const QString &text);
    const std::optional<QString> &createError() const { return m_createError; }
    QString createErrorText() const { return m_createError.value_or(QString()); }
    bool isCreating() const { return m_isCreating; }
    QString createValidationMessage() const;

    const std::optional<CronSchedule> &deleteTarget() const { return m_deleteTarget; }
    bool hasDeleteTarget() const { return m_deleteTarget.has_value(); }
    QString deleteMessage() const;

    // One load; never fails outward (a failure shows as the error view).
    QCoro::Task<void> loadCrons();
    // The trigger as it was when its button was pressed.
    QCoro::Task<void> toggleTrigger(CronSchedule cron);
    QCoro::Task<void> deleteTrigger(CronSchedule cron);
    QCoro::Task<void> submitCreate();

    // Starters for the view (appearance, refresh, Retry; row and form buttons).
    Q_INVOKABLE void scheduleLoad();
    Q_INVOKABLE void scheduleToggle(const QString &id);
    Q_INVOKABLE void requestDelete(const QString &id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void dismissActionError();
    Q_INVOKABLE void toggleCreateForm();
    Q_INVOKABLE void cancelCreate();
    Q_INVOKABLE void scheduleSubmitCreate();
    // The row a key moves the list's current row to from `index` (the shared
    // list keys); undefined when the key is no move.
    Q_INVOKABLE QVariant listRowForKey(int index, int count, int key, int modifiers = 0) const;

signals:
    void stateChanged();

private:
    const CronSchedule *find(const QString &id) const;
    void resetCreateForm();
    void publish();

    QPointer<QuenlarkClient> m_client;
    std::vector<CronSchedule> m_crons;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    std::optional<QString> m_actionError;
    std::int64_t m_loadGeneration = 0;
    bool m_showCreateForm = false;
    QString m_newPattern;
    QString m_newWorkflowPath;
    std::optional<QString> m_createError;
    bool m_isCreating = false;
    std::set<std::string> m_actionInFlight;
    std::optional<CronSchedule> m_deleteTarget;
    RowList<TriggerListRow> m_rows;
};

} // namespace Quenlark
