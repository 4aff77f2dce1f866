import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Workflows

// A workflow's own front-end: a header naming it with its state and Restart,
// then the page in a web view ("Open In Browser" over its corner), the
// starting screen or the failure with Retry. The server behind it belongs to
// the controller, which the view model keeps while this tab shows it.
Rectangle {
    id: root
    objectName: "workflows.frontend"
    color: Theme.base

    required property WorkflowFrontendServerController controller
    required property var header
    required property string surfaceId
    required property string bundleDirectory
    readonly property string phase: controller ? controller.phase : "starting"
    readonly property string address: controller && phase === "ready" ? controller.url.toString() : "" // qmllint disable type
    property Item web: null

    function showPage() {
        if (phase !== "ready" || surfaceId === "")
            return
        if (!web) {
            web = WorkflowFrontendWebViewRegistry.webView(surfaceId)
            if (!web)
                return
            web.parent = pageArea
            web.anchors.fill = pageArea
        }
        web.bundleDirectory = bundleDirectory
        web.show(address)
    }
    onAddressChanged: showPage()
    Component.onCompleted: showPage()
    Component.onDestruction: {
        if (web && web.parent === pageArea) {
            web.anchors.fill = undefined
            web.parent = null
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        objectName: "workflows.frontend.name"
                        text: root.header.name || ""
                        color: Theme.textPrimary
                        font.pixelSize: 13
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.header.subtitle || ""
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }
                Row {
                    spacing: 4
                    readonly property color tint: root.phase === "ready" ? Theme.success
                                                  : root.phase === "failed" ? Theme.danger : Theme.warning
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        name: root.phase === "ready" ? "dot.radiowaves.left.and.right"
                              : root.phase === "failed" ? "exclamationmark.triangle.fill" : "bolt.horizontal.circle"
                        color: parent.tint
                    }
                    Text {
                        objectName: "workflows.frontend.status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.phase === "ready" ? "Live" : root.phase === "failed" ? "Failed" : "Starting"
                        color: parent.tint
                        font.pixelSize: 10
                    }
                }
                Controls.AbstractButton {
                    id: restart
                    objectName: "workflows.frontend.restart"
                    implicitHeight: 24
                    implicitWidth: restartText.implicitWidth + 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.controller.start()
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: 6
                        color: restart.hovered || restart.visualFocus ? Qt.rgba(1, 1, 1, 0.1) : Theme.pillFill
                    }
                    contentItem: Text { // qmllint disable deferred-property-id
                        id: restartText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: "Restart"
                        color: Theme.textSecondary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The page.
            Item {
                id: pageArea
                anchors.fill: parent
                visible: root.phase === "ready"
            }
            Controls.AbstractButton {
                id: openInBrowser
                objectName: "workflows.frontend.openInBrowser"
                visible: root.phase === "ready"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                implicitHeight: 24
                implicitWidth: openText.implicitWidth + 20
                focusPolicy: Qt.TabFocus
                onClicked: Qt.openUrlExternally(root.controller.url)
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.94)
                    border.width: 1
                    border.color: openInBrowser.hovered || openInBrowser.visualFocus ? Theme.pillBorder : Theme.border
                }
                contentItem: Text { // qmllint disable deferred-property-id
                    id: openText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "Open In Browser"
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }

            // Failed.
            Column {
                objectName: "workflows.frontend.failed"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: root.phase === "failed"
                spacing: 10
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 26
                    height: 26
                    name: "exclamationmark.triangle.fill"
                    color: Theme.danger
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Unable to start workflow frontend"
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.bold: true
                }
                Text {
                    objectName: "workflows.frontend.message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.controller ? root.controller.message : ""
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
                Controls.AbstractButton {
                    id: retry
                    objectName: "workflows.frontend.retry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitHeight: 28
                    implicitWidth: retryText.implicitWidth + 24
                    focusPolicy: Qt.TabFocus
                    onClicked: root.controller.start()
                    Keys.onReturnPressed: clicked()
                    background: Rectangle { radius: 6; color: Theme.accent }
                    contentItem: Text { // qmllint disable deferred-property-id
                        id: retryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: "Retry"
                        color: Theme.textPrimary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }

            // Starting.
            Column {
                objectName: "workflows.frontend.starting"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: root.phase === "starting"
                spacing: 10
                Controls.BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    scale: 0.8
                    running: parent.visible
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Launching workflow frontend..."
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: root.header.startingDetail || ""
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.family: Theme.monospaceFamily
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
