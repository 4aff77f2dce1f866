import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme

// What the window shows of a quick launch before its sheet: the prompt being
// parsed, or why the launch could not be prepared. Escape or a click on the
// dimmed window around the card closes it.
Item {
    id: root
    objectName: "quickLaunch.progress"
    property string workflowName
    property bool failed: false
    property string message
    signal dismissed

    Component.onCompleted: (failed ? errorCard : parsingCard).forceActiveFocus()
    onFailedChanged: (failed ? errorCard : parsingCard).forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: root.dismissed()
        }
    }

    // Parsing: a spinner over the workflow's name.
    Rectangle {
        id: parsingCard
        objectName: "quickLaunch.parsing"
        visible: !root.failed
        focus: !root.failed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 160
        width: parsing.implicitWidth + 48
        height: parsing.implicitHeight + 48
        radius: 10
        color: Theme.surface1
        border.width: 1
        border.color: Theme.border
        Keys.onEscapePressed: root.dismissed()
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: parsing
            anchors.centerIn: parent
            spacing: 10
            Controls.BusyIndicator {
                running: parsingCard.visible
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            Text {
                objectName: "quickLaunch.parsing.text"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: root.width - 96
                text: "Parsing prompt for " + root.workflowName + "\u2026"
                color: Theme.textSecondary
                font.pixelSize: 12
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    // Failed: the message, cut after six lines, and Close.
    Rectangle {
        id: errorCard
        objectName: "quickLaunch.error"
        visible: root.failed
        focus: root.failed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 160
        width: Math.min(520, root.width - 48)
        height: failure.implicitHeight + 32
        radius: 10
        color: Theme.surface1
        border.width: 1
        border.color: Theme.border
        Keys.onEscapePressed: root.dismissed()
        Keys.onReturnPressed: root.dismissed()
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: failure
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 10
            Text {
                objectName: "quickLaunch.error.title"
                text: "Quick-launch failed"
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "quickLaunch.progress.message"
                Layout.fillWidth: true
                text: root.message
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Controls.Button {
                    objectName: "quickLaunch.error.close"
                    text: "Close"
                    flat: true
                    palette.buttonText: Theme.textSecondary
                    onClicked: root.dismissed()
                }
            }
        }
    }
}
