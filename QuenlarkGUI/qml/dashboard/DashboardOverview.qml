pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// The dashboard's Overview tab: the partial-failure banner, the stat cards,
// and the sections in two columns when both fit at 340 with the 16 between
// them, else one above the other. Its lists scroll in their own height.
Shared.DashboardPageTab {
    id: overview
    required property DashboardViewModel viewModel
    // Two section columns when both fit at 340 with the 16 between them.
    readonly property bool twoColumns: width - 40 >= 340 * 2 + 16
    objectName: "dashboard.overview"
    spacing: 16

    Shared.SourceErrorBanner {
        width: parent.width - 40
        visible: overview.viewModel.partialFailureMessage !== ""
        message: overview.viewModel.partialFailureMessage
    }
    Shared.StatCardRow {
        width: parent.width - 40
        cards: overview.viewModel.primaryStatCards
    }
    // The hosted cards and lines are made only while they show: most
    // projects have no hosted transport, and the first build waits for each
    // item made.
    Shared.StatCardRow {
        width: parent.width - 40
        visible: overview.viewModel.hasPelloryTransport
        cards: overview.viewModel.hasPelloryTransport ? overview.viewModel.hostedStatCards : []
    }
    // Two columns side by side when both fit at 340, else one above the other.
    Item {
        id: sections
        readonly property bool leftShown: runsList.count > 0 || approvalsList.count > 0
        readonly property bool rightShown: workflowsList.count > 0
                                           || overview.viewModel.hasPelloryTransport
        readonly property real columnWidth: overview.twoColumns ? (width - 16) / 2 : width
        objectName: "dashboard.sections"
        width: parent.width - 40
        implicitHeight: overview.twoColumns ? Math.max(left.implicitHeight, right.implicitHeight)
                                        : left.implicitHeight + right.implicitHeight
                                          + (leftShown && rightShown ? 16 : 0)

        Column {
            id: left
            objectName: "dashboard.sections.left"
            width: sections.columnWidth
            spacing: 16
            Shared.SectionCard {
                objectName: "dashboard.section.recentRuns"
                width: parent.width
                title: "Recent Runs"
                visible: runsList.count > 0
                DashboardList {
                    id: runsList
                    rowKeys: overview.viewModel
                    width: parent.width
                    kind: "run"
                    maxHeight: 400
                    model: overview.viewModel.runs
                    runsOpenable: overview.viewModel.runsOpenable
                    onOpenRun: runId => overview.viewModel.openRun(runId)
                }
            }
            Shared.SectionCard {
                objectName: "dashboard.section.pendingApprovals"
                width: parent.width
                title: "Pending Approvals"
                visible: approvalsList.count > 0
                DashboardList {
                    id: approvalsList
                    rowKeys: overview.viewModel
                    width: parent.width
                    kind: "approval"
                    maxHeight: 400
                    model: overview.viewModel.approvals
                }
            }
        }
        Column {
            id: right
            objectName: "dashboard.sections.right"
            x: overview.twoColumns ? sections.columnWidth + 16 : 0
            y: overview.twoColumns || !sections.leftShown ? 0 : left.implicitHeight + 16
            width: sections.columnWidth
            spacing: 16
            Shared.SectionCard {
                objectName: "dashboard.section.workflows"
                width: parent.width
                title: "Workflows"
                visible: workflowsList.count > 0
                DashboardList {
                    id: workflowsList
                    rowKeys: overview.viewModel
                    width: parent.width
                    kind: "workflow"
                    maxHeight: 400
                    model: overview.viewModel.workflows
                    workflowsOpenable: overview.viewModel.workflowsOpenable
                    onOpenWorkflow: workflowId => overview.viewModel.openWorkflow(workflowId)
                }
            }
            Shared.SectionCard {
                objectName: "dashboard.section.atAGlance"
                width: parent.width
                title: "Quenlark At A Glance"
                visible: overview.viewModel.hasPelloryTransport
                Shared.MetricList {
                    width: parent.width
                    rows: overview.viewModel.hasPelloryTransport ? overview.viewModel.atAGlanceRows : []
                }
            }
        }
    }
}
