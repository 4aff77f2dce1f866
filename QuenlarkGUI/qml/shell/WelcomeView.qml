import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts

// The start screen while no workspace is open: open a folder, or one of the
// recent workspaces.
Rectangle {
    id: root
    objectName: "welcome.view"
    color: Theme.base

    property WorkspaceManager manager: null

    FolderPickerDialog {
        id: folderDialog
        onFolderChosen: folder => root.manager.openWorkspaceUrl(folder)
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(560, root.width - 80)
        spacing: 18

        Label {
            text: "Quenlark"
            color: Theme.textPrimary
            font.pixelSize: 30
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Open a project folder to run, watch and steer its workflows."
            color: Theme.textSecondary
            font.pixelSize: 13
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "welcome.openFolder"
            text: "Open Folder\u2026"
            Layout.alignment: Qt.AlignHCenter
            onClicked: folderDialog.open()
            contentItem: Label {
                text: parent.text
                color: "#FFFFFF"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                implicitWidth: 150
                implicitHeight: 32
                radius: 8
                color: parent.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
            }
        }

        Label {
            visible: recentList.count > 0
            text: "Recent"
            color: Theme.textTertiary
            font.pixelSize: 11
            font.weight: Font.DemiBold
            Layout.topMargin: 12
        }
        ListView {
            id: recentList
            objectName: "welcome.recents"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            model: root.manager ? root.manager.recents : []
            delegate: ItemDelegate {
                id: row
                required property var modelData
                width: recentList.width
                height: 48
                onClicked: root.manager.openWorkspace(modelData.path)
                background: Rectangle {
                    radius: 8
                    color: row.hovered ? Theme.rowHover : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 10
                    SymbolIcon {
                        implicitWidth: 16
                        implicitHeight: 16
                        name: "folder"
                        color: Theme.textSecondary
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            text: row.modelData.displayName
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: row.modelData.path
                            textFormat: Text.PlainText
                            color: Theme.textTertiary
                            font.pixelSize: 11
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                    }
                    ToolbarIconButton {
                        symbol: "xmark"
                        toolTipText: "Remove from Recent"
                        visible: row.hovered
                        onClicked: root.manager.removeRecent(row.modelData.path)
                    }
                }
            }
        }
    }
}
