pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Quenlark.Theme

// The node's diff in a larger window over the inspector: the same cards as
// the tab, sharing its model (so the same cards are open). Done or Escape
// closes it.
Window {
    id: window

    required property var model
    signal dismissed

    title: "Diff"
    width: 1200
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    modality: Qt.WindowModal
    color: Theme.surface1
    onClosing: (event) => { event.accepted = false; window.dismissed() }
    onActiveChanged: if (active) content.forceActiveFocus()
    onVisibleChanged: if (visible) { requestActivate(); content.forceActiveFocus() }

    Rectangle {
        id: content
        objectName: "diffTab.modal"
        anchors.fill: parent
        color: Theme.surface1
        focus: true
        Keys.onEscapePressed: window.dismissed()

        Shortcut {
            sequence: "Escape"
            onActivated: window.dismissed()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: headerRow.implicitHeight + 20
                color: Theme.surface2

                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    Text {
                        text: "Diff"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                    Text {
                        visible: window.model.fileCount > 0
                        text: window.model.fileCount + " files"
                        font.pixelSize: 11
                        color: Theme.textTertiary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "diffTab.modal.close"
                        text: "Done"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.accent
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        TapHandler {
                            onTapped: window.dismissed()
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Text {
                    visible: window.model.fileCount === 0
                    anchors.centerIn: parent
                    text: "No file changes."
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }

                Flickable {
                    visible: window.model.fileCount > 0
                    anchors.fill: parent
                    clip: true
                    contentWidth: width
                    contentHeight: cardColumn.implicitHeight + 28
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    Column {
                        id: cardColumn
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 12
                        Repeater {
                            model: window.model.files
                            delegate: DiffFileCardView {
                                required property var modelData
                                card: modelData
                                width: cardColumn.width
                            }
                        }
                    }
                }
            }
        }
    }
}
