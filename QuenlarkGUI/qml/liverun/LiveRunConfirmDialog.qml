import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls

// A modal confirmation of the live run screen: its title, message, a
// destructive action and a keeping one (the default: Return and Escape
// choose it). Shown while `shown`; any way of closing it other than the
// destructive action is a dismissal.
Dialog {
    id: dialog
    property bool shown: false
    property string message
    property string confirmText
    property string dismissText: "Cancel"
    property bool confirmEnabled: true
    property string confirmObjectName
    property string dismissObjectName
    property bool confirming: false
    signal confirmed
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 400
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    topPadding: 18

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: {
        confirming = false;
        keepButton.forceActiveFocus();
    }
    onClosed: if (!confirming && shown) dismissed()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
    }
    header: Text {
        objectName: dialog.objectName + ".title"
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        text: dialog.title
        color: Theme.textPrimary
        font.pixelSize: 14
        font.bold: true
    }
    contentItem: Text {
        objectName: dialog.objectName + ".message"
        text: dialog.message
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + 20
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.top: parent.top
            spacing: 8
            Button {
                id: keepButton
                objectName: dialog.dismissObjectName
                title: dialog.dismissText
                tintName: "textSecondary"
                chipHeight: 28
                onClicked: dialog.close()
                Keys.onReturnPressed: dialog.close()
            }
            Button {
                objectName: dialog.confirmObjectName
                title: dialog.confirmText
                tintName: "danger"
                chipHeight: 28
                fillOpacity: 0.2
                enabled: dialog.confirmEnabled
                onClicked: {
                    dialog.confirming = true;
                    dialog.confirmed();
                    dialog.close();
                }
            }
        }
    }
}
