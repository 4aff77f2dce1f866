pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Runkit
import Quenlark.Controls as Shared

// One entry of the runs list: a section title, or a run row inside its
// section's card (header line with its icon buttons, then the expanded
// section with actions, nodes and the error box).
Item {
    id: entry
    required property var viewModel
    required property int index
    required property string kind
    required property string sectionTitle
    required property string runId
    required property string slug
    required property string title
    required property string status
    required property string statusLabel
    required property string statusColor
    required property bool showsProgress
    required property real progress
    required property real failureRatio
    required property string percentText
    required property var startedAtMs
    required property var finishedAtMs
    required property bool isActive
    required property bool expanded
    required property bool firstInSection
    required property bool lastInSection
    required property string nodesState
    required property var nodes
    required property string inspectionError
    required property bool isWaitingApproval
    required property bool hasApprovable
    required property bool showRetryNodes
    required property bool canCancel
    required property var errorJson
    required property bool hijacking
    required property bool hijackBusy
    property bool current: false

    width: ListView.view ? ListView.view.width - 40 : 600
    x: 20
    implicitHeight: kind === "section" ? sectionLabel.implicitHeight + 20 : runColumn.implicitHeight

    Text {
        id: sectionLabel
        visible: entry.kind === "section"
        y: 12
        text: entry.sectionTitle
        color: Theme.textTertiary
        font.pixelSize: 10
        font.bold: true
    }

    // The card: rounded at the top of its first row and the bottom of its last.
    Item {
        visible: entry.kind === "run"
        anchors.fill: parent
        clip: true
        Rectangle {
            x: 0
            y: entry.firstInSection ? 0 : -12
            width: parent.width
            height: parent.height + (entry.firstInSection ? 0 : 12) + (entry.lastInSection ? 0 : 12)
            radius: 10
            color: Theme.surface2
            border.width: 1
            border.color: Theme.border
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            color: entry.current ? Theme.rowSelected : "transparent"
        }
    }

    Column {
        id: runColumn
        visible: entry.kind === "run"
        width: parent.width
        spacing: 0

        RowLayout {
            width: parent.width
            spacing: 8

            Controls.AbstractButton {
                id: toggle
                objectName: "runs.row." + entry.slug
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight + 20
                focusPolicy: Qt.NoFocus
                onClicked: entry.viewModel.toggleExpansion(entry.runId)
                contentItem: Item { // qmllint disable deferred-property-id
                    RowLayout {
                        id: header
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        Item {
                            Layout.preferredWidth: 12
                            Layout.preferredHeight: 12
                            SymbolIcon {
                                anchors.centerIn: parent
                                width: 9
                                height: 9
                                name: entry.expanded ? "chevron.down" : "chevron.right"
                                color: Theme.textTertiary
                            }
                        }
                        // One width for every row's pill, so the names line up.
                        Item {
                            Layout.preferredWidth: pill.columnWidth()
                            Layout.preferredHeight: pill.implicitHeight
                            Shared.StatusPill {
                                id: pill
                                anchors.verticalCenter: parent.verticalCenter
                                label: entry.statusLabel
                                colorName: entry.statusColor
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: entry.title
                                color: Theme.textPrimary
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            RunIdText {
                                objectName: "runs.runId." + entry.slug
                                Layout.fillWidth: true
                                runId: entry.runId
                            }
                        }
                        ProgressBar {
                            visible: entry.showsProgress
                            Layout.preferredWidth: 80
                            progress: entry.progress
                            failedProgress: entry.failureRatio
                        }
                        Text {
                            visible: entry.showsProgress
                            Layout.preferredWidth: 32
                            horizontalAlignment: Text.AlignRight
                            text: entry.percentText
                            color: Theme.textTertiary
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 10
                        }
                        RunElapsedText {
                            Layout.preferredWidth: 60
                            horizontalAlignment: Text.AlignRight
                            startedAtMs: entry.startedAtMs
                            finishedAtMs: entry.finishedAtMs
                            active: entry.isActive
                        }
                    }
                }
            }

            Row {
                Layout.rightMargin: 14
                spacing: 6
                Shared.IconButton {
                    objectName: "runs.chat." + entry.slug
                    visible: entry.viewModel.hasLiveChatHook
                    symbol: "message"
                    tintName: "accent"
                    helpText: "Open live chat"
                    onClicked: entry.viewModel.openLiveChat(entry.runId, "")
                }
                Shared.IconButton {
                    objectName: "runs.inspect." + entry.slug
                    visible: entry.viewModel.hasInspectorHook
                    symbol: "sidebar.right"
                    tintName: "info"
                    helpText: "Inspect run"
                    onClicked: entry.viewModel.openInspector(entry.runId)
                }
                Shared.IconButton {
                    objectName: "runs.snapshots." + entry.slug
                    visible: entry.viewModel.hasSnapshotsHook
                    symbol: "clock.arrow.circlepath"
                    tintName: "info"
                    helpText: "Open snapshots"
                    onClicked: entry.viewModel.openSnapshots(entry.runId)
                }
                Shared.IconButton {
                    objectName: "runs.hijack." + entry.slug
                    visible: entry.viewModel.hasTerminalHook
                    symbol: entry.hijacking ? "hourglass" : "arrow.trianglehead.branch"
                    tintName: "warning"
                    helpText: "Hijack run"
                    enabled: !entry.hijackBusy
                    opacity: entry.hijackBusy ? 0.55 : 1
                    onClicked: entry.viewModel.startHijack(entry.runId)
                }
            }
        }

        // The expanded section, made only while the run is expanded: a list
        // that shows runs again after a search that matched nothing makes
        // every row in view at once. (A repeater of one: Qt 6.4's Loader
        // makes no component bound to this file.)
        Repeater {
            model: entry.expanded ? 1 : 0
            delegate: Rectangle {
                x: 1
                width: runColumn.width - 2
                height: expandedColumn.implicitHeight + 12
                color: Qt.rgba(Theme.base.r, Theme.base.g, Theme.base.b, 0.3)

                ColumnLayout {
                    id: expandedColumn
                    x: 40
                    width: parent.width - 56
                    spacing: 12

                    Flow {
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        spacing: 8
                        Shared.Button {
                            visible: entry.viewModel.hasInspectorHook
                            symbol: "sidebar.right"; title: "Inspect"; tintName: "info"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            onClicked: entry.viewModel.openInspector(entry.runId)
                        }
                        Shared.Button {
                            visible: entry.viewModel.hasSnapshotsHook
                            symbol: "clock.arrow.circlepath"; title: "Snapshots"; tintName: "info"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            onClicked: entry.viewModel.openSnapshots(entry.runId)
                        }
                        Shared.Button {
                            symbol: "message"; title: "Live Chat"; tintName: "accent"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            onClicked: entry.viewModel.openLiveChat(entry.runId, "")
                        }
                        Shared.Button {
                            visible: entry.viewModel.hasTerminalHook
                            symbol: "arrow.trianglehead.branch"
                            title: entry.hijacking ? "Hijacking..." : "Hijack"
                            tintName: "warning"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            enabled: !entry.hijackBusy
                            onClicked: entry.viewModel.startHijack(entry.runId)
                        }
                        Shared.Button {
                            visible: entry.isWaitingApproval && !entry.hasApprovable && entry.showRetryNodes
                            symbol: "arrow.clockwise"; title: "Retry Nodes"; tintName: "warning"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            onClicked: entry.viewModel.loadNodes(entry.runId)
                        }
                        Shared.Button {
                            visible: entry.isWaitingApproval
                            symbol: "checkmark"; title: "Approve"; tintName: "success"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            enabled: entry.hasApprovable
                            disabledOpacity: 0.5
                            onClicked: entry.viewModel.approve(entry.runId)
                        }
                        Shared.Button {
                            visible: entry.isWaitingApproval
                            symbol: "xmark"; title: "Deny"; tintName: "danger"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            enabled: entry.hasApprovable
                            disabledOpacity: 0.5
                            onClicked: entry.viewModel.requestDeny(entry.runId)
                        }
                        Shared.Button {
                            visible: entry.canCancel
                            symbol: "stop.fill"; title: "Cancel"; tintName: "danger"
                            fillOpacity: 0.12; borderOpacity: 0.3; chipHeight: 24
                            onClicked: entry.viewModel.requestCancel(entry.runId)
                        }
                    }

                    // Nodes: the list, the load error, loading, or not loaded.
                    Column {
                        Layout.fillWidth: true
                        visible: entry.nodesState === "list"
                        spacing: 0
                        Text {
                            text: "NODES"
                            color: Theme.textTertiary
                            font.pixelSize: 10
                            font.bold: true
                            bottomPadding: 6
                        }
                        Repeater {
                            model: entry.nodesState === "list" ? entry.nodes : []
                            delegate: Column {
                                id: nodeRow
                                required property var modelData
                                required property int index
                                width: parent ? parent.width : 0
                                RowLayout {
                                    width: parent.width
                                    height: 28
                                    spacing: 8
                                    Item {
                                        Layout.preferredWidth: 14
                                        Layout.preferredHeight: 14
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            width: 10; height: 10
                                            name: nodeRow.modelData.symbol
                                            color: Theme[nodeRow.modelData.color]
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: nodeRow.modelData.title
                                        color: Theme.textPrimary
                                        font.pixelSize: 11
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                    }
                                    Text {
                                        visible: nodeRow.modelData.iterationText !== ""
                                        text: nodeRow.modelData.iterationText
                                        color: Theme.textTertiary
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 9
                                    }
                                    Text {
                                        text: nodeRow.modelData.state
                                        color: Theme[nodeRow.modelData.color]
                                        font.pixelSize: 9
                                        font.weight: Font.Medium
                                        textFormat: Text.PlainText
                                    }
                                    Shared.IconButton {
                                        objectName: "runs.nodeChat." + nodeRow.modelData.nodeId
                                        side: 18; symbolSize: 9; cornerRadius: 4
                                        symbol: "message"
                                        tintName: "accent"
                                        onClicked: entry.viewModel.openLiveChat(entry.runId, nodeRow.modelData.nodeId)
                                    }
                                }
                                Rectangle {
                                    visible: nodeRow.index < entry.nodes.length - 1
                                    width: parent.width
                                    height: 1
                                    color: Theme.border
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: entry.nodesState === "error"
                        spacing: 8
                        SymbolIcon {
                            width: 11; height: 11
                            name: "exclamationmark.triangle.fill"
                            color: Theme.warning
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Unable to load nodes: " + entry.inspectionError
                            color: Theme.textSecondary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        Shared.LinkButton {
                            objectName: "runs.retryInspection." + entry.slug
                            text: "Retry"
                            onClicked: entry.viewModel.loadNodes(entry.runId)
                        }
                    }
                    Row {
                        visible: entry.nodesState === "loading"
                        spacing: 8
                        Controls.BusyIndicator {
                            width: 12; height: 12
                            running: entry.nodesState === "loading"
                        }
                        Text {
                            text: "Loading nodes..."
                            color: Theme.textTertiary
                            font.pixelSize: 11
                        }
                    }
                    Row {
                        visible: entry.nodesState === "notLoaded"
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Nodes are not loaded."
                            color: Theme.textTertiary
                            font.pixelSize: 11
                        }
                        Shared.LinkButton {
                            objectName: "runs.loadInspection." + entry.slug
                            text: "Load Nodes"
                            onClicked: entry.viewModel.loadNodes(entry.runId)
                        }
                    }

                    // The run's error, as the engine wrote it.
                    Rectangle {
                        visible: entry.errorJson !== undefined && entry.errorJson !== null
                        Layout.fillWidth: true
                        implicitHeight: errorColumn.implicitHeight + 20
                        radius: 6
                        color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.08)
                        Column {
                            id: errorColumn
                            x: 10; y: 10
                            width: parent.width - 20
                            spacing: 4
                            Text {
                                text: "ERROR"
                                color: Theme.danger
                                font.pixelSize: 10
                                font.bold: true
                            }
                            TextEdit {
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                text: entry.errorJson || ""
                                color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.8)
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                                textFormat: TextEdit.PlainText
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width - 2
            x: 1
            height: 1
            color: Theme.border
        }
    }
}
