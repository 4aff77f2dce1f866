#pragma once
// WorkflowRunsSection: the runs tab. Lists the selected workflow's runs,
// newest first; loads carry a generation and only the newest applies. A row
// opens the run inspector through the host's callback.

#include "models/RunSummary.h"
#include "workflows/WorkflowSectionContext.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class WorkflowRunsSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workflows screen")
    // [{runId, shortId, statusLabel, color, timeLabel, elapsed, tasks}].
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)

public:
    using Clock = std::function<std::int64_t()>;
    using OpenRunInspect = std::function<void(const QString &runId, const QString &workflowName)>;

    WorkflowRunsSection(WorkflowSectionContext context, Clock clock, OpenRunInspect openRunInspect,
                        QObject *parent = nullptr);

    const std::vector<RunSummary> &runs() const { return m_runs; }
    QVariantList rows() const;
    bool isLoading() const { return m_isLoading; }
    QString countText() const;

    QCoro::Task<void> load();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openRun(const QString &runId);

    // A new selection: no runs, and an earlier workflow's answer is stale.
    void reset();

signals:
    void changed();
    // A load ended: the tab's badge counts anew.
    void listed();

private:
    WorkflowSectionContext m_context;
    Clock m_now;
    OpenRunInspect m_openRunInspect;
    std::vector<RunSummary> m_runs;
    bool m_isLoading = false;
    std::int64_t m_generation = 0;
};

} // namespace Quenlark
