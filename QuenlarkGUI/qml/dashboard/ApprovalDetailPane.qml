import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// The detail pane of the approvals screen: the placeholder, or the selected
// item's title, rows, synthetic notice, payload and, for a pending gate, the
// approve and deny buttons. `detail` is the view model's map.
Rectangle {
    id: pane
    property var detail: ({})
    readonly property bool hasDetail: detail.id !== undefined
    signal approve()
    signal deny()
    // Escape from the buttons: focus goes back to the list.
    signal leave()

    function focusActions() {
        if (hasDetail && detail.showActions && detail.actionsEnabled)
            approveButton.forceActiveFocus()
    }

    color: Theme.surface1

    // Approve or Deny: a symbol and a title on a solid rounded fill, dimmed
    // while the decision runs.
    component Decision: Shared.Button {
        chipHeight: 36
        leftPadding: 20
        rightPadding: 20
        cornerRadius: 8
        spacing: 6
        symbolSize: 13
        titleSize: 13
        tint: Theme.textPrimary
        disabledOpacity: 0.45
        hoverFill: Qt.lighter(fill, 1.08)
        borderColor: "transparent"
    }

    Column {
        objectName: "approvals.detail.placeholder"
        anchors.centerIn: parent
        visible: !pane.hasDetail
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "checkmark.shield"
            color: Theme.textTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select an approval"
            color: Theme.textTertiary
            font.pixelSize: 13
        }
    }

    Flickable {
        id: scroller
        objectName: "approvals.detail"
        anchors.fill: parent
        visible: pane.hasDetail
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

        Column {
            id: body
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 16
            bottomPadding: 40

            Text {
                objectName: "approvals.detail.title"
                width: parent.width
                text: pane.detail.title || ""
                color: Theme.textPrimary
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: pane.detail.rows || []
                    ApprovalDetailRow {
                        required property var modelData
                        objectName: "approvals.detail.row." + modelData.label
                        width: parent.width
                        label: modelData.label
                        value: modelData.value
                    }
                }
            }

            Text {
                width: parent.width
                visible: pane.detail.synthetic === true
                text: "This approval was derived from run inspection because no native approval transport was available."
                color: Theme.warning
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }

            Rectangle { width: parent.width; height: 1; color: Theme.border }

            Column {
                width: parent.width
                spacing: 6
                visible: pane.detail.hasPayload === true
                Text {
                    text: "CONTEXT / PAYLOAD"
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.bold: true
                }
                Rectangle {
                    width: parent.width
                    height: payloadText.implicitHeight + 24
                    radius: 8
                    color: Theme.base
                    border.width: 1
                    border.color: Theme.border
                    TextEdit {
                        id: payloadText
                        objectName: "approvals.detail.payload"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: pane.detail.payload || ""
                        color: Theme.textPrimary
                        font.pixelSize: 11
                        font.family: Theme.monospaceFamily
                        readOnly: true
                        selectByMouse: true
                        selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        activeFocusOnPress: false
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.border }

            Row {
                objectName: "approvals.actionBar"
                visible: pane.detail.showActions === true
                spacing: 12
                Decision {
                    id: approveButton
                    objectName: "approval.approveButton"
                    symbol: "checkmark"
                    title: "Approve"
                    fill: Theme.success
                    enabled: pane.detail.actionsEnabled === true
                    onClicked: pane.approve()
                    KeyNavigation.right: denyButton
                    Keys.onEscapePressed: pane.leave()
                }
                Decision {
                    id: denyButton
                    objectName: "approval.denyButton"
                    symbol: "xmark"
                    title: "Deny"
                    fill: Theme.danger
                    enabled: pane.detail.actionsEnabled === true
                    onClicked: pane.deny()
                    KeyNavigation.left: approveButton
                    Keys.onEscapePressed: pane.leave()
                }
            }
        }
    }
}
