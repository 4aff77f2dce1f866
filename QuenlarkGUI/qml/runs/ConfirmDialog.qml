import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Quenlark.Theme

// A modal confirmation drawn over its screen: a title, a message, a
// destructive button and a dismissing one. Escape or a click outside
// dismisses. Shown while `visible` (bound to the screen's pending state).
Item {
    id: dialog
    property string title
    property string message
    property string confirmText
    property string dismissText: "Cancel"
    property string confirmObjectName
    property string dismissObjectName
    signal confirmed
    signal dismissed

    anchors.fill: parent
    z: 50
    onVisibleChanged: if (visible) dismissButton.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.dismissed()
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 380
        height: content.implicitHeight + 40
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                text: dialog.title
                color: Theme.textPrimary
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: dialog.message
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 8
                ActionChip {
                    id: dismissButton
                    objectName: dialog.dismissObjectName
                    title: dialog.dismissText
                    tintName: "textSecondary"
                    chipHeight: 28
                    onClicked: dialog.dismissed()
                    Keys.onEscapePressed: dialog.dismissed()
                }
                ActionChip {
                    objectName: dialog.confirmObjectName
                    title: dialog.confirmText
                    tintName: "danger"
                    chipHeight: 28
                    fillOpacity: 0.2
                    onClicked: dialog.confirmed()
                    Keys.onEscapePressed: dialog.dismissed()
                }
            }
        }
    }
}
