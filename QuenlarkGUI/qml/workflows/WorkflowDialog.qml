import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// A modal question over the screen: a title, a message, a cancel button and
// the action. Return takes the action, Escape cancels; both close it. Open
// while `shown` (bound to the screen's state).
Dialog {
    id: dialog
    property bool shown: false
    property string message
    property string actionText
    property string actionColorName: "accent"
    property string actionObjectName
    property string cancelObjectName
    signal chosen
    signal cancelled

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 380
    visible: shown
    onAboutToHide: if (shown) dialog.cancelled()
    onOpened: actionButton.forceActiveFocus()

    background: Rectangle {
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
    }
    header: Text {
        leftPadding: 20
        topPadding: 18
        text: dialog.title
        color: Theme.textPrimary
        font.pixelSize: 14
        font.bold: true
    }
    contentItem: ColumnLayout {
        spacing: 14
        Keys.onReturnPressed: dialog.chosen()
        Keys.onEnterPressed: dialog.chosen()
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
            spacing: 8
            Button {
                objectName: dialog.cancelObjectName
                text: "Cancel"
                flat: true
                palette.buttonText: Theme.textSecondary
                onClicked: dialog.cancelled()
                Keys.onReturnPressed: dialog.cancelled()
            }
            Button {
                id: actionButton
                objectName: dialog.actionObjectName
                text: dialog.actionText
                palette.buttonText: Theme[dialog.actionColorName]
                onClicked: dialog.chosen()
                Keys.onReturnPressed: dialog.chosen()
                Keys.onEnterPressed: dialog.chosen()
            }
        }
    }
}
