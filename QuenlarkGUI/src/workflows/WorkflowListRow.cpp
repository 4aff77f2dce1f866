#include "workflows/WorkflowListRow.h"

#include "foundation/QtText.h"
#include "workflows/WorkflowsPresentation.h"

namespace Quenlark {

QHash<int, QByteArray> WorkflowListRow::roleNames() {
    return {{WorkflowIdRole, "workflowId"},
            {NameRole, "name"},
            {PathRole, "path"},
            {StatusTextRole, "statusText"},
            {StatusColorRole, "statusColor"},
            {LastRunTextRole, "lastRunText"},
            {LastRunColorRole, "lastRunColor"},
            {SelectedRole, "selected"}};
}

QVariant WorkflowListRow::roleData(const WorkflowListRow &row, int role) {
    const Workflow &workflow = row.workflow;
    switch (role) {
    case WorkflowIdRole: return qs(workflow.id);
    case NameRole: return qs(workflow.name);
    case PathRole: return qs(workflow.normalizedRelativePath().value_or(std::string()));
    case StatusTextRole:
        return workflow.status ? qs(WorkflowStatuses::rawValue(*workflow.status)).toUpper() : QString();
    case StatusColorRole:
        return workflow.status ? qs(workflowStatusBadgeColorName(*workflow.status)) : QStringLiteral("textTertiary");
    case LastRunTextRole:
        return row.lastRun ? QStringLiteral("LAST ") + qs(RunStatuses::label(*row.lastRun)) : QString();
    case LastRunColorRole:
        return row.lastRun ? qs(workflowRunStatusColorName(*row.lastRun)) : QStringLiteral("textTertiary");
    case SelectedRole: return row.selected;
    default: return {};
    }
}

} // namespace Quenlark
