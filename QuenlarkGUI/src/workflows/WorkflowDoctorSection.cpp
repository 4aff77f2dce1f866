#include "workflows/WorkflowDoctorSection.h"

#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "workflows/WorkflowsPresentation.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

WorkflowDoctorSection::WorkflowDoctorSection(WorkflowSectionContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context)) {}

QVariantList WorkflowDoctorSection::issueRows() const {
    QVariantList out;
    for (const auto &issue : m_issues)
        out.push_back(QVariantMap{{QStringLiteral("symbol"), qs(doctorSeveritySymbol(issue.severity))},
                                  {QStringLiteral("color"), qs(doctorSeverityColorName(issue.severity))},
                                  {QStringLiteral("message"), qs(issue.message)}});
    return out;
}

bool WorkflowDoctorSection::passed() const {
    return std::all_of(m_issues.begin(), m_issues.end(),
                       [](const WorkflowDoctorIssue &issue) { return doctorSeverityPassed(issue.severity); });
}

void WorkflowDoctorSection::reset() {
    m_issues.clear();
    m_error.reset();
    m_isRunning = false;
    emit changed();
}

void WorkflowDoctorSection::forget() {
    m_issues.clear();
    m_error.reset();
    emit changed();
}

QCoro::Task<void> WorkflowDoctorSection::run() {
    if (!m_context.selected() || m_isRunning)
        co_return;
    const Workflow workflow = *m_context.selected();
    QPointer client = m_context.client;
    if (!client)
        co_return;
    m_isRunning = true;
    emit changed();
    QPointer self(this);
    auto pending = client->runWorkflowDoctor(workflow);
    auto result = co_await std::move(pending);
    // An answer for a workflow no longer selected is dropped; the selection
    // already cleared the running mark.
    if (!self || !self->m_context.isSelected(workflow.id))
        co_return;
    if (result) {
        self->m_issues = std::move(*result);
        self->m_error.reset();
    } else {
        self->m_issues.clear();
        self->m_error = describe(result.error());
    }
    self->m_isRunning = false;
    emit self->changed();
}

void WorkflowDoctorSection::start() { run(); }

} // namespace Quenlark
