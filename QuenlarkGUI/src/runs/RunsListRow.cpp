#include "runs/RunsListRow.h"

#include "runkit/RunPresentation.h"

#include <QVariantList>
#include <QVariantMap>

namespace Quenlark {

const RunTask *pendingApprovalTask(const RunInspection &inspection) {
    for (const auto &task : inspection.tasks)
        if (task.state == "blocked" || task.state == "waiting-approval")
            return &task;
    return nullptr;
}

std::string_view RunsListRow::id() const {
    if (run)
        return run->runId;
    static constexpr std::string_view keys[] = {"\x01section:ACTIVE", "\x01section:COMPLETED", "\x01section:FAILED",
                                                "\x01section:CANCELLED", "\x01section:OTHER"};
    return keys[static_cast<std::size_t>(section)];
}

bool operator==(const RunsListRow &a, const RunsListRow &b) {
    const bool sameRun = a.revision == b.revision && (a.run == nullptr) == (b.run == nullptr);
    const bool sameInspection =
        a.inspection == b.inspection || (a.inspection && b.inspection && *a.inspection == *b.inspection);
    return sameRun && a.kind == b.kind && a.section == b.section && a.expanded == b.expanded &&
           a.firstInSection == b.firstInSection && a.lastInSection == b.lastInSection && a.nodesState == b.nodesState &&
           sameInspection && a.inspectionError == b.inspectionError && a.hijackingThis == b.hijackingThis &&
           a.hijackBusy == b.hijackBusy;
}

QHash<int, QByteArray> RunsListRow::roleNames() {
    return {{KindRole, "kind"},
            {SectionTitleRole, "sectionTitle"},
            {RunIdRole, "runId"},
            {SlugRole, "slug"},
            {TitleRole, "title"},
            {StatusRole, "status"},
            {StatusLabelRole, "statusLabel"},
            {StatusColorRole, "statusColor"},
            {ShowsProgressRole, "showsProgress"},
            {ProgressRole, "progress"},
            {FailureRatioRole, "failureRatio"},
            {PercentTextRole, "percentText"},
            {StartedAtRole, "startedAtMs"},
            {FinishedAtRole, "finishedAtMs"},
            {IsActiveRole, "isActive"},
            {ExpandedRole, "expanded"},
            {FirstInSectionRole, "firstInSection"},
            {LastInSectionRole, "lastInSection"},
            {NodesStateRole, "nodesState"},
            {NodesRole, "nodes"},
            {InspectionErrorRole, "inspectionError"},
            {IsWaitingApprovalRole, "isWaitingApproval"},
            {HasApprovableRole, "hasApprovable"},
            {ShowRetryNodesRole, "showRetryNodes"},
            {CanCancelRole, "canCancel"},
            {ErrorJsonRole, "errorJson"},
            {HijackingRole, "hijacking"},
            {HijackBusyRole, "hijackBusy"}};
}

namespace {

QVariant optionalMs(const std::optional<std::int64_t> &ms) {
    return ms ? QVariant::fromValue<qint64>(*ms) : QVariant();
}

QVariantList nodeList(const RunInspection &inspection) {
    QVariantList nodes;
    nodes.reserve(static_cast<qsizetype>(inspection.tasks.size()));
    for (const auto &task : inspection.tasks) {
        const QString state = QString::fromStdString(task.state);
        const QString nodeId = QString::fromStdString(task.nodeId);
        nodes.append(QVariantMap{
            {QStringLiteral("taskId"), QString::fromStdString(task.id())},
            {QStringLiteral("nodeId"), nodeId},
            {QStringLiteral("title"), task.label ? QString::fromStdString(*task.label) : nodeId},
            {QStringLiteral("iterationText"),
             task.iteration && *task.iteration > 0 ? QStringLiteral("iter %1").arg(*task.iteration) : QString()},
            {QStringLiteral("state"), state},
            {QStringLiteral("symbol"), runsNodeStateSymbol(state)},
            {QStringLiteral("color"), runTaskStateColorName(state)},
        });
    }
    return nodes;
}

} // namespace

QVariant RunsListRow::roleData(const RunsListRow &row, int role) {
    static const RunSummary noRun;
    const RunSummary &run = row.run ? *row.run : noRun;
    const bool waitingApproval = run.status == RunStatus::waitingApproval;
    const bool approvable = row.inspection && pendingApprovalTask(*row.inspection);
    switch (role) {
    case KindRole: return row.kind == Kind::section ? QStringLiteral("section") : QStringLiteral("run");
    case SectionTitleRole: return runsSectionTitle(row.section);
    case RunIdRole: return QString::fromStdString(run.runId);
    case SlugRole: return accessibilityIdentifierSlug(QString::fromStdString(run.runId));
    case TitleRole:
        return run.workflowName ? QString::fromStdString(*run.workflowName) : QStringLiteral("Unnamed workflow");
    case StatusRole: return runStatusRawValue(run.status);
    case StatusLabelRole: return runStatusLabel(run.status);
    case StatusColorRole: return runStatusColorName(run.status);
    case ShowsProgressRole: return hasUsableNodeCounts(run) && isActiveRunStatus(run.status);
    case ProgressRole: return run.progress();
    case FailureRatioRole: return run.failureRatio();
    case PercentTextRole: return percentText(run.progress());
    case StartedAtRole: return optionalMs(run.startedAtMs);
    case FinishedAtRole: return optionalMs(run.finishedAtMs);
    case IsActiveRole: return isActiveRunStatus(run.status);
    case ExpandedRole: return row.expanded;
    case FirstInSectionRole: return row.firstInSection;
    case LastInSectionRole: return row.lastInSection;
    case NodesStateRole: {
        static const char *names[] = {"notLoaded", "loading", "error", "list"};
        return QString::fromLatin1(names[static_cast<int>(row.nodesState)]);
    }
    case NodesRole: return row.inspection ? nodeList(*row.inspection) : QVariantList();
    case InspectionErrorRole: return row.inspectionError.value_or(QString());
    case IsWaitingApprovalRole: return waitingApproval;
    case HasApprovableRole: return approvable;
    case ShowRetryNodesRole: return waitingApproval && !approvable && row.inspectionError.has_value();
    case CanCancelRole: return !isTerminalRunStatus(run.status);
    case ErrorJsonRole: return run.errorJson ? QVariant(QString::fromStdString(*run.errorJson)) : QVariant();
    case HijackingRole: return row.hijackingThis;
    case HijackBusyRole: return row.hijackBusy;
    default: return {};
    }
}

} // namespace Quenlark
