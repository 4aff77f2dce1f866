#pragma once
// WorkflowDoctorSection: the doctor of the launch tab. Runs the engine's
// checks on the selected workflow and lists its findings, or the failure;
// an answer for a workflow no longer selected is dropped.

#include "models/WorkflowDoctorIssue.h"
#include "workflows/WorkflowSectionContext.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class WorkflowDoctorSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workflows screen")
    // [{symbol, color, message}] in the engine's order.
    Q_PROPERTY(QVariantList issues READ issueRows NOTIFY changed)
    Q_PROPERTY(bool passed READ passed NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    WorkflowDoctorSection(WorkflowSectionContext context, QObject *parent = nullptr);

    const std::vector<WorkflowDoctorIssue> &issues() const { return m_issues; }
    QVariantList issueRows() const;
    bool passed() const;
    bool isRunning() const { return m_isRunning; }
    QString errorText() const { return m_error.value_or(QString()); }

    QCoro::Task<void> run();
    Q_INVOKABLE void start();

    // A new selection: nothing found, nothing running.
    void reset();
    // The selection went away: its findings and failure go.
    void forget();

signals:
    void changed();

private:
    WorkflowSectionContext m_context;
    std::vector<WorkflowDoctorIssue> m_issues;
    bool m_isRunning = false;
    std::optional<QString> m_error;
};

} // namespace Quenlark
