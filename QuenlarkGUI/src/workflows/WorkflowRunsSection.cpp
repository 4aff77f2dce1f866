#include "workflows/WorkflowRunsSection.h"

#include "foundation/QtText.h"
#include "gateway/QuenlarkClient.h"
#include "workflows/WorkflowsPresentation.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace Quenlark {

WorkflowRunsSection::WorkflowRunsSection(WorkflowSectionContext context, Clock clock, OpenRunInspect openRunInspect,
                                         QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_now(std::move(clock)),
      m_openRunInspect(std::move(openRunInspect)) {}

QVariantList WorkflowRunsSection::rows() const {
    QVariantList out;
    const std::int64_t now = m_now();
    for (const auto &run : m_runs)
        out.push_back(QVariantMap{
            {QStringLiteral("runId"), qs(run.runId)},
            {QStringLiteral("shortId"), qs(workflowRunShortId(run.runId))},
            {QStringLiteral("statusLabel"), qs(RunStatuses::label(run.status))},
            {QStringLiteral("color"), qs(workflowRunStatusColorName(run.status))},
            {QStringLiteral("timeLabel"), run.startedAtMs ? qs(relativeTimeLabel(*run.startedAtMs, now)) : QString()},
            {QStringLiteral("elapsed"), qs(run.elapsedLabel(now))},
            {QStringLiteral("tasks"), qs(runTaskCountLabel(run))}});
    return out;
}

QString WorkflowRunsSection::countText() const { return qs(runCountLabel(m_runs.size())); }

void WorkflowRunsSection::reset() {
    m_runs.clear();
    m_isLoading = false;
    ++m_generation;
    emit changed();
}

QCoro::Task<void> WorkflowRunsSection::load() {
    const std::int64_t generation = ++m_generation;
    m_isLoading = true;
    emit changed();
    QPointer client = m_context.client;
    if (!m_context.selected() || !client) {
        m_isLoading = false;
        emit changed();
        co_return;
    }
    const Workflow workflow = *m_context.selected();
    QPointer self(this);
    auto pending = client->listRuns();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_generation)
        co_return;
    if (!result)
        self->m_runs.clear(); // no error text: the empty state shows
    else if (self->m_context.isSelected(workflow.id))
        self->m_runs = runsOfWorkflow(workflow, *result);
    self->m_isLoading = false;
    emit self->changed();
    emit self->listed();
}

void WorkflowRunsSection::refresh() { load(); }

void WorkflowRunsSection::openRun(const QString &runId) {
    for (const auto &run : m_runs)
        if (qs(run.runId) == runId && m_openRunInspect)
            m_openRunInspect(runId, qs(run.workflowName.value_or(std::string())));
}

} // namespace Quenlark
