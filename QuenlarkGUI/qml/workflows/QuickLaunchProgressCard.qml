import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme

// What the window shows of a quick launch before its sheet: the prompt being
// read, or why the launch could not be prepared. Escape or a click outside
// closes it.
Item {
    id: root
    objectName: "quickLaunch.progress"
    property string workflowName
    property bool failed: false
    property string message
    signal dismissed

    Component.onCompleted: card.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: root.dismissed()
        }
    }
    Rectangle {
        id: card
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: Math.min(560, root.width - 48)
        height: content.implicitHeight + 32
        radius: 12
        color: Theme.surface1
        border.width: 1
        border.color: Theme.border
        Keys.onEscapePressed: root.dismissed()
        Keys.onReturnPressed: if (root.failed) root.dismissed()
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            RowLayout {
                spacing: 10
                Controls.BusyIndicator {
                    visible: !root.failed
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
                SymbolIcon {
                    visible: root.failed
                    width: 14
                    height: 14
                    name: "exclamationmark.triangle.fill"
                    color: Theme.danger
                }
                Text {
                    Layout.fillWidth: true
                    text: root.failed ? "Could not prepare " + root.workflowName
                                      : "Preparing " + root.workflowName + "\u2026"
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "quickLaunch.progress.message"
                Layout.fillWidth: true
                visible: root.failed
                text: root.message
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Controls.Button {
                Layout.alignment: Qt.AlignRight
                visible: root.failed
                text: "Close"
                flat: true
                palette.buttonText: Theme.textSecondary
                onClicked: root.dismissed()
            }
        }
    }
}
