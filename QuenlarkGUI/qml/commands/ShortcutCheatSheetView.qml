import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Commands

// The full shortcut cheat sheet over the window: every action with the key
// that works where the focus was when it opened, in two columns that scroll.
// Up and Down walk the rows, Escape or Return closes it, as does a click
// beside the panel. Rows and texts come from the sheet's model.
Item {
    id: root
    objectName: "shortcutCheatSheet"

    required property ShortcutCheatSheetModel sheet
    property Component symbolComponent: null

    Component.onCompleted: Qt.callLater(() => grid.forceActiveFocus()) // qmllint disable type

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: root.sheet.close()
        }
    }

    Rectangle {
        id: panel
        width: Math.max(320, Math.min(760, root.width - 48))
        height: Math.max(200, Math.min(620, root.height - 96))
        x: Math.round((root.width - width) / 2)
        y: Math.max(24, Math.round((root.height - height) / 2))
        color: Theme.surface1
        radius: 10
        clip: true
        border.color: Theme.border
        border.width: 1

        // Clicks inside the panel never reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            id: header
            width: parent.width
            height: 58
            color: Theme.surface2

            Loader {
                id: headerIcon
                property string name: "keyboard"
                property color tint: Theme.textSecondary
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                sourceComponent: root.symbolComponent
            }
            Column {
                anchors.left: headerIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    text: "Keyboard Shortcuts"
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "shortcutCheatSheet.focus"
                    text: root.sheet.focusText
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.pixelSize: 11
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        GridView {
            id: grid
            objectName: "shortcutCheatSheet.list"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            // Whole rows only: the last one shown is never cut.
            height: Math.max(cellHeight, Math.floor((panel.height - header.height - 16) / cellHeight) * cellHeight)
            clip: true
            focus: true
            boundsBehavior: Flickable.StopAtBounds
            // Two columns when there is room, one otherwise; rows fill across.
            readonly property int columns: width >= 560 ? 2 : 1
            cellWidth: Math.floor(width / columns)
            cellHeight: 30
            model: root.sheet
            currentIndex: 0
            highlightMoveDuration: 0
            highlight: Rectangle {
                color: Qt.rgba(1, 1, 1, 0.05)
                radius: 6
            }
            ScrollBar.vertical: ScrollBar {
                policy: grid.contentHeight > grid.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Escape:
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    root.sheet.close()
                    event.accepted = true
                    break
                case Qt.Key_Down:
                    grid.currentIndex = Math.min(grid.count - 1, grid.currentIndex + grid.columns)
                    event.accepted = true
                    break
                case Qt.Key_Up:
                    grid.currentIndex = Math.max(0, grid.currentIndex - grid.columns)
                    event.accepted = true
                    break
                }
            }

            delegate: Item {
                id: row
                required property int index
                required property string title
                required property string shortcut
                required property string rowObjectName
                objectName: rowObjectName
                // Through the attached view: the file stays unbound, since
                // Qt 6.4 refuses to build a bound file's highlight.
                width: (GridView.view as GridView).cellWidth
                height: (GridView.view as GridView).cellHeight

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.right: badge.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: 12
                }
                Rectangle {
                    id: badge
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: keyText.implicitWidth + 12
                    height: keyText.implicitHeight + 6
                    radius: 4
                    color: Theme.pillFill
                    border.width: 1
                    border.color: Theme.pillBorder
                    Text {
                        id: keyText
                        anchors.centerIn: parent
                        text: row.shortcut
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.family: "JetBrains Mono"
                    }
                }
            }
        }
    }
}
