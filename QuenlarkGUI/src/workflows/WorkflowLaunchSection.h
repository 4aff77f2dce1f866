#pragma once
// WorkflowLaunchSection: the launch tab's form and graph. Loads the selected
// workflow's task graph and its declared inputs, keeps the typed texts with
// their validation (a message shows once its field was left or Run was
// pressed), asks first when there is no form, launches and hands the new run
// to the host's callbacks. Each outcome's run status goes to the screen's
// list through `recordRunStatus`.

#include "models/RunStatus.h"
#include "models/WorkflowDAG.h"
#include "workflows/WorkflowLaunchForm.h"
#include "workflows/WorkflowSectionContext.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class WorkflowLaunchSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workflows screen")
    // [{key, name, badge, kind, required, placeholder, text, checked, error}].
    Q_PROPERTY(QVariantList fields READ fieldRows NOTIFY changed)
    // "loading", "fields" or "none".
    Q_PROPERTY(QString formState READ formState NOTIFY changed)
    Q_PROPERTY(bool runEnabled READ runEnabled NOTIFY changed)
    Q_PROPERTY(bool isLaunching READ isLaunching NOTIFY changed)
    Q_PROPERTY(bool showRunConfirmation READ showRunConfirmation NOTIFY changed)
    Q_PROPERTY(QString runConfirmationMessage READ runConfirmationMessage NOTIFY changed)
    // "Run failed: …" of the selection, or "".
    Q_PROPERTY(QString runError READ runErrorText NOTIFY changed)
    // The graph section; see graphSection() in the .cpp for the keys.
    Q_PROPERTY(QVariantMap graph READ graphSection NOTIFY changed)
    Q_PROPERTY(bool showDAGDetails READ showDAGDetails NOTIFY changed)

public:
    struct Callbacks {
        std::function<void(const QString &runId, const QString &title)> runStarted;
        std::function<void(const QString &runId)> openLiveRun;
        std::function<void(const std::string &workflowId, RunStatus status)> recordRunStatus;
    };

    WorkflowLaunchSection(WorkflowSectionContext context, Callbacks callbacks, QObject *parent = nullptr);

    const std::optional<std::vector<WorkflowLaunchField>> &launchFields() const { return m_fields; }
    const std::optional<WorkflowDAG> &workflowDAG() const { return m_dag; }
    bool isLoadingDAG() const { return m_isLoadingDAG; }
    const std::optional<std::string> &dagLoadError() const { return m_dagLoadError; }
    const LaunchInputs &inputs() const { return m_inputs; }
    const LaunchErrors &validationErrors() const { return m_errors; }
    const std::map<std::string, std::string> &runErrorByWorkflowID() const { return m_runErrors; }
    QVariantList fieldRows() const;
    QString formState() const;
    bool runEnabled() const;
    bool isLaunching() const { return m_isLaunching; }
    bool showRunConfirmation() const { return m_showRunConfirmation; }
    QString runConfirmationMessage() const;
    QString runErrorText() const;
    QVariantMap graphSection() const;
    bool showDAGDetails() const { return m_showDAGDetails; }

    // The graph and the form of `workflow`; its answer counts only while the
    // workflow is still selected.
    QCoro::Task<void> loadGraph(Workflow workflow);

    Q_INVOKABLE void setInput(const QString &key, const QString &text);
    Q_INVOKABLE void setBoolean(const QString &key, bool on);
    // The keyboard left a field: from now on its message shows.
    Q_INVOKABLE void leaveField(const QString &key);
    QCoro::Task<void> requestLaunch();
    QCoro::Task<void> launchSelectedWorkflow();
    Q_INVOKABLE void run();
    Q_INVOKABLE void confirmRun();
    Q_INVOKABLE void cancelRun();
    Q_INVOKABLE void toggleDAGDetails();

    // A new selection: no graph yet (its load starts), an empty form, the
    // details folded, no question open.
    void reset();
    // The selection went away: its graph and form go.
    void forget();

signals:
    void changed();

private:
    void revalidate();
    void forgetLeftFields();

    WorkflowSectionContext m_context;
    Callbacks m_callbacks;
    std::optional<std::vector<WorkflowLaunchField>> m_fields;
    std::optional<WorkflowDAG> m_dag;
    bool m_isLoadingDAG = false;
    std::optional<std::string> m_dagLoadError;
    bool m_showDAGDetails = false;
    LaunchInputs m_inputs;
    LaunchErrors m_errors;
    // Fields whose message shows: left by the keyboard, or every field once
    // Run was pressed; none for a form just shown.
    std::set<std::string> m_fieldsLeft;
    bool m_attempted = false;
    bool m_isLaunching = false;
    bool m_showRunConfirmation = false;
    std::map<std::string, std::string> m_runErrors;
};

} // namespace Quenlark
