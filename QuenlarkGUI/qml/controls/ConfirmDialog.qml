import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// The one confirmation, drawn over its screen (or the window): a title, a
// message, the action and a dismissing button on the dark surface. The
// action is drawn in the theme's red when `destructive`, else in the accent;
// the dismissing button is the default: it has the keyboard when the dialog
// shows, so Return keeps things as they are, and is marked (a stronger fill
// and border, its title in bold). An action that loses nothing can be the
// default instead (`confirmIsDefault`). Escape or a click outside
// dismisses; Tab moves between the two buttons; the action takes no press
// while `confirmEnabled` is off (a request of it still running). Shown while
// `visible` (bound to the screen's pending state).
Item {
    id: dialog
    property string title
    property string message
    property string confirmText
    property string dismissText: "Cancel"
    property string confirmObjectName
    property string dismissObjectName
    property bool destructive: true
    property bool confirmEnabled: true
    property bool confirmIsDefault: false
    property int dialogWidth: 380
    // Extra content below the message (a field, a detail line).
    default property alias extra: extraColumn.data
    signal confirmed
    signal dismissed

    anchors.fill: parent
    z: 50
    // The window's keyboard layer gives the keyboard back to the item that had
    // it before the dialog showed (or to the screen's main item) once the
    // dialog lets it go: a hidden dialog keeps none of it.
    readonly property bool focusReturnsWhenClosed: true
    // The button Return presses when the dialog shows.
    readonly property Item defaultButton: dialog.confirmIsDefault && confirmButton.enabled ? confirmButton
                                                                                          : dismissButton
    function takeKeyboard() {
        dialog.defaultButton.forceActiveFocus()
    }
    onVisibleChanged: {
        if (visible) {
            takeKeyboard()
            return
        }
        for (let item = Window.activeFocusItem; item; item = item.parent) {
            if (item === dialog) {
                Window.activeFocusItem.focus = false
                break
            }
        }
    }
    Component.onCompleted: if (visible) takeKeyboard()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.dismissed()
        }
    }

    Rectangle {
        objectName: dialog.objectName !== "" ? dialog.objectName + ".panel" : ""
        anchors.centerIn: parent
        width: Math.min(dialog.dialogWidth, dialog.width - 40)
        height: content.implicitHeight + 40
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.title
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: dialog.objectName !== "" ? dialog.objectName + ".title" : ""
                Layout.fillWidth: true
                text: dialog.title
                color: Theme.textPrimary
                font.pixelSize: 14
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                objectName: dialog.objectName !== "" ? dialog.objectName + ".message" : ""
                Layout.fillWidth: true
                visible: dialog.message !== ""
                text: dialog.message
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            ColumnLayout {
                id: extraColumn
                Layout.fillWidth: true
                visible: children.length > 0
                spacing: 8
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 8
                Button {
                    id: dismissButton
                    readonly property bool isDefault: dialog.defaultButton === dismissButton
                    objectName: dialog.dismissObjectName
                    title: dialog.dismissText
                    tintName: "textSecondary"
                    chipHeight: 28
                    fillOpacity: isDefault ? 0.28 : 0.14
                    borderOpacity: isDefault ? 0.9 : 0.35
                    titleWeight: isDefault ? Font.DemiBold : Font.Medium
                    onClicked: dialog.dismissed()
                    Keys.onEscapePressed: dialog.dismissed()
                    KeyNavigation.tab: confirmButton
                    KeyNavigation.right: confirmButton
                }
                Button {
                    id: confirmButton
                    readonly property bool isDefault: dialog.defaultButton === confirmButton
                    objectName: dialog.confirmObjectName
                    title: dialog.confirmText
                    tintName: dialog.destructive ? "danger" : "accent"
                    chipHeight: 28
                    fillOpacity: isDefault ? 0.34 : 0.2
                    borderOpacity: isDefault ? 0.9 : 0.35
                    titleWeight: isDefault ? Font.DemiBold : Font.Medium
                    enabled: dialog.confirmEnabled
                    onClicked: dialog.confirmed()
                    Keys.onEscapePressed: dialog.dismissed()
                    KeyNavigation.tab: dismissButton
                    KeyNavigation.left: dismissButton
                }
            }
        }
    }
}
