import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme

// The delete confirmation of the workspaces screen, drawn over it: the title,
// the message, "Delete" (destructive) and "Cancel". Escape or a click outside
// dismisses. Shown while `visible`.
Item {
    id: dialog
    property string title
    property string message
    property string objectPrefix
    signal confirmed
    signal dismissed

    anchors.fill: parent
    z: 50
    onVisibleChanged: if (visible && cancelButton) cancelButton.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.dismissed()
        }
    }

    Rectangle {
        objectName: dialog.objectPrefix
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
                Repeater {
                    model: [{ "label": "Cancel", "destructive": false }, { "label": "Delete", "destructive": true }]
                    Controls.AbstractButton {
                        id: choice
                        required property var modelData
                        objectName: dialog.objectPrefix + (modelData.destructive ? ".delete" : ".cancel")
                        implicitWidth: choiceText.implicitWidth + 24
                        implicitHeight: 28
                        focusPolicy: Qt.StrongFocus
                        Component.onCompleted: if (!modelData.destructive) cancelButton = choice
                        onClicked: modelData.destructive ? dialog.confirmed() : dialog.dismissed()
                        Keys.onReturnPressed: clicked()
                        Keys.onEscapePressed: dialog.dismissed()
                        Keys.onLeftPressed: nextItemInFocusChain(false).forceActiveFocus()
                        Keys.onRightPressed: nextItemInFocusChain(true).forceActiveFocus()
                        background: Rectangle {
                            radius: 6
                            color: choice.modelData.destructive ? Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.2)
                                                                : Theme.pillFill
                            border.width: choice.activeFocus ? 1 : 0
                            border.color: Theme.accent
                        }
                        contentItem: Text {
                            id: choiceText
                            text: choice.modelData.label
                            color: choice.modelData.destructive ? Theme.danger : Theme.textSecondary
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
    }
    property Item cancelButton: null
}
