import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// A modal question over the tickets screen: title, message, a destructive
// button and "Cancel". Escape or a click outside cancels; "Cancel" has the
// focus, so Return never destroys anything by accident. Shown while `visible`.
Item {
    id: dialog
    property string title
    property string message
    property string confirmText
    property string confirmObjectName
    property string cancelObjectName
    signal confirmed
    signal cancelled

    anchors.fill: parent
    z: 50
    onVisibleChanged: if (visible) cancelButton.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.cancelled()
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
                TicketButton {
                    id: cancelButton
                    objectName: dialog.cancelObjectName
                    title: "Cancel"
                    tint: Theme.textSecondary
                    onClicked: dialog.cancelled()
                    Keys.onEscapePressed: dialog.cancelled()
                }
                TicketButton {
                    objectName: dialog.confirmObjectName
                    title: dialog.confirmText
                    tint: Theme.danger
                    fill: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.14)
                    onClicked: dialog.confirmed()
                    Keys.onEscapePressed: dialog.cancelled()
                }
            }
        }
    }
}
