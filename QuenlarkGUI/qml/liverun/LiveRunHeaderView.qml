pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Runkit

// The one-line bar above a live run: the status pill (with its own menu),
// the workflow name (a link when the host can open it), the run id (a click
// copies it), the run state's label and reason, then the elapsed clock, the
// heartbeat dots, the stale-stream badge and the actions menu. Everything
// comes from the header's model; every action is the host's.
Rectangle {
    id: header
    objectName: "liveRun.header"
    required property var model

    implicitHeight: row.implicitHeight + 16
    color: Theme.surface1
    Accessible.role: Accessible.Grouping
    Accessible.name: "Live run header"

    // The app's one-second clock re-reads the model's clock.
    Connections {
        target: RunClock
        function onTicked() { header.model.tick() }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12

        RunStatusPill {
            id: pill
            statusLabel: header.model.statusLabel
            colorName: header.model.statusColorName
            runId: header.model.runId
            hasCancel: header.model.hasCancel
            hasHijack: header.model.hasHijack
            hasOpenLogs: header.model.hasOpenLogs
            onCancelRequested: header.model.cancel()
            onHijackRequested: header.model.hijack()
            onOpenLogsRequested: header.model.openLogs()
        }

        // The name takes its whole width while the row has room and gives
        // way (elided) only when it has not. Its width is rounded up to a
        // whole pixel: the row places its items on whole pixels, and a name
        // given the pixel below its width is elided with room to spare.
        RowLayout {
            objectName: "liveRun.header.title"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 4

            AbstractButton {
                id: workflowLink
                objectName: header.model.hasOpenWorkflow ? "liveRun.header.openWorkflow" : ""
                visible: header.model.hasOpenWorkflow
                Layout.maximumWidth: implicitWidth
                Layout.fillWidth: true
                Layout.minimumWidth: 24
                implicitWidth: Math.ceil(linkText.implicitWidth)
                implicitHeight: linkText.implicitHeight
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: header.model.workflowName
                ToolTip.visible: hovered
                ToolTip.text: "Open workflow"
                ToolTip.delay: 500
                onClicked: header.model.openWorkflow()
                contentItem: Text { // qmllint disable deferred-property-id
                    id: linkText
                    objectName: "liveRun.header.openWorkflow.text"
                    text: header.model.workflowName
                    color: Theme.accent
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    font.underline: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                background: null
            }
            Text {
                objectName: "liveRun.header.workflowName"
                visible: !header.model.hasOpenWorkflow
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                Layout.fillWidth: true
                Layout.minimumWidth: 24
                text: header.model.workflowName
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                id: runIdText
                objectName: "liveRun.header.runId"
                text: header.model.runId
                color: Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                maximumLineCount: 1
                textFormat: Text.PlainText
                HoverHandler { id: runIdHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: RunsClipboard.setText(header.model.runId) }
                ToolTip.visible: runIdHover.hovered
                ToolTip.text: "Click to copy run ID"
                ToolTip.delay: 500
            }
            Text {
                objectName: "liveRun.header.stateLabel"
                visible: header.model.runStateLabel.length > 0
                text: "\u00B7 " + header.model.runStateLabel
                color: Theme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                objectName: "liveRun.header.stateReason"
                visible: header.model.runStateReason.length > 0
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: "\u00B7 " + header.model.runStateReason
                color: Theme.textTertiary
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Item {
                visible: header.model.runStateReason.length === 0
                Layout.fillWidth: true
            }
        }

        ElapsedTimeView {
            visible: header.model.hasStartedAt
            clockText: header.model.elapsedText
        }
        Text {
            objectName: "liveRun.header.elapsedPlaceholder"
            visible: !header.model.hasStartedAt
            text: "--:--"
            color: Theme.textTertiary
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            textFormat: Text.PlainText
        }

        HeartbeatIndicator {
            model: header.model
        }

        Rectangle {
            objectName: "liveRun.header.connectionIndicator"
            visible: header.model.badgeVisible
            implicitWidth: badgeRow.implicitWidth + 12
            implicitHeight: badgeRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
            Accessible.role: Accessible.StaticText
            Accessible.name: header.model.badgeText
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: header.model.badgeVisible ? header.model.badgeSymbol : "wifi.slash"
                    color: Theme.warning
                }
                Text {
                    objectName: "liveRun.header.connectionIndicator.text"
                    anchors.verticalCenter: parent.verticalCenter
                    text: header.model.badgeText
                    color: Theme.warning
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    textFormat: Text.PlainText
                }
            }
        }

        AbstractButton {
            id: actionsButton
            objectName: "liveRun.header.actions"
            implicitWidth: 20
            implicitHeight: 20
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Accessible.name: "More actions"
            onClicked: actionsMenu.open()
            contentItem: SymbolIcon {
                name: "ellipsis.circle"
                color: Theme.textSecondary
            }
            background: null

            Menu {
                id: actionsMenu
                objectName: "liveRun.header.actions.menu"
                y: actionsButton.height + 2
                x: actionsButton.width - width
            }
        }
    }

    // The menu's entries, made again whenever the model's list changes.
    Component {
        id: actionItem
        MenuItem {
            id: entryItem
            property string entryId
            property bool destructive: false
            objectName: "liveRun.header.menu." + entryId
            onTriggered: header.model.triggerMenuEntry(entryId)
            contentItem: Text {
                text: entryItem.text
                color: entryItem.destructive ? Theme.danger : (entryItem.enabled ? Theme.textPrimary : Theme.textTertiary)
                font.pixelSize: 12
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
        }
    }
    Component {
        id: separatorItem
        MenuSeparator {}
    }
    function rebuildMenu() {
        while (actionsMenu.count > 0) {
            const item = actionsMenu.takeItem(0);
            if (item)
                item.destroy();
        }
        const entries = header.model.menuEntries;
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i];
            if (entry.kind === "separator") {
                // Two separators in a row (a run that cannot be cancelled) draw as one.
                if (i > 0 && entries[i - 1].kind === "separator")
                    continue;
                actionsMenu.addItem(separatorItem.createObject(null));
            } else {
                actionsMenu.addItem(actionItem.createObject(null, {
                    "text": entry.title,
                    "entryId": entry.kind === "version" ? "version" : entry.entryId,
                    "destructive": entry.destructive,
                    "enabled": entry.kind !== "version"
                }));
            }
        }
    }
    Connections {
        target: header.model
        function onMenuChanged() { header.rebuildMenu() }
    }
    Component.onCompleted: rebuildMenu()
    function openActionsMenu() { actionsMenu.open() }
    function openStatusMenu() { pill.openMenu() }
}
