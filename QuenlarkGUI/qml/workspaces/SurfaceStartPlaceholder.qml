import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// Shown instead of a surface whose start did not finish last time (it may
// have ended the application): why it stays closed, and one button that
// opens it again. The button takes the keyboard focus while the surface has
// it; Return, Enter or Space presses it.
Rectangle {
    id: root
    objectName: "surface.startInterrupted"
    color: Theme.base

    property string title
    property string message
    // The surface has the focus of its workspace.
    property bool focused: false
    signal reopenRequested()

    onFocusedChanged: if (focused) reopen.forceActiveFocus()
    Component.onCompleted: if (focused) reopen.forceActiveFocus()

    Accessible.role: Accessible.StaticText
    Accessible.name: root.title

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 380)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            name: "exclamationmark.triangle"
            color: Theme.warning
        }
        Text {
            objectName: "surface.startInterrupted.title"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            objectName: "surface.startInterrupted.message"
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 12
        }
        Button {
            id: reopen
            objectName: "surface.startInterrupted.reopen"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: "Open Again"
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            onClicked: root.reopenRequested()
            Keys.onReturnPressed: root.reopenRequested()
            Keys.onEnterPressed: root.reopenRequested()
            contentItem: Text {
                text: reopen.text
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 110
                implicitHeight: 28
                radius: 6
                color: reopen.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                border.width: reopen.activeFocus ? 2 : 0
                border.color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
    }
}
