#pragma once
// QuickLaunchController: a workflow started from the palette with a prompt in
// plain words. The engine's parser turns the prompt into input values, the
// workflow's graph gives the form fields; the window then shows the confirm
// form (or the failure) over its content. Phases: none → parsing →
// confirming or error → none. A result is applied only while the state still
// belongs to its launch: a newer launch, or a dismissal, wins over an older
// task that finishes later. Main thread.

#include "foundation/JSONValue.h"
#include "models/Workflow.h"
#include "models/WorkflowLaunchField.h"
#include "workflows/QuickLaunchConfirmSheet.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

struct QuickLaunchState {
    enum class Phase { parsing, confirming, error };
    int id = 0; // identity of this launch
    Workflow workflow;
    QString prompt;
    Phase phase = Phase::parsing;
    std::vector<WorkflowLaunchField> fields; // confirming
    std::map<std::string, JSONValue> inputs; // confirming
    QString notes;                           // confirming
    QString message;                         // error
};

class QuickLaunchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main window")
    // "" (none), "parsing", "confirming" or "error".
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
    Q_PROPERTY(QString workflowName READ workflowName NOTIFY stateChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY stateChanged)
    // The fields as maps of name, key, type and default.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap inputs READ inputs NOTIFY stateChanged)
    // The confirmation sheet while confirming (a new one for every launch).
    Q_PROPERTY(QuickLaunchConfirmSheet *sheet READ sheet NOTIFY stateChanged)

public:
    explicit QuickLaunchController(QuenlarkClient *client, QObject *parent = nullptr);

    const std::optional<QuickLaunchState> &state() const { return m_state; }
    QString phaseName() const;
    QString workflowName() const;
    QString prompt() const { return m_state ? m_state->prompt : QString(); }
    QString message() const { return m_state ? m_state->message : QString(); }
    QString notes() const { return m_state ? m_state->notes : QString(); }
    QVariantList fields() const;
    QVariantMap inputs() const;

    QuickLaunchConfirmSheet *sheet() const { return m_sheet; }

    void start(const Workflow &workflow, const QString &prompt);
    Q_INVOKABLE void dismiss();
    // The confirm form launched a run: the quick launch ends and the window
    // shows the run live.
    Q_INVOKABLE void launched(const QString &runId);
    // The same, for the launch of `id` (a newer launch is left in place).
    void launchedFrom(int id, const QString &runId);

signals:
    void stateChanged();
    void runLaunched(const QString &runId);

private:
    QCoro::Task<void> run(int id, Workflow workflow, QString prompt);
    void setState(std::optional<QuickLaunchState> state);

    QPointer<QuenlarkClient> m_client;
    std::optional<QuickLaunchState> m_state;
    QPointer<QuickLaunchConfirmSheet> m_sheet;
    int m_sheetLaunchId = 0; // the launch m_sheet belongs to
    int m_nextId = 0;
};

} // namespace Quenlark
