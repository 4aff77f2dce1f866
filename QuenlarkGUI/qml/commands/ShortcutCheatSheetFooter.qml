pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import Quenlark.Commands

// The cheat-sheet footer: a thin bar of key badges with short labels that
// wrap onto further lines (scrolling beyond three), and a keyboard button that
// opens the full cheat sheet. Badges show the effective bindings; the model recomputes them
// on every change. Icons are drawn by the host's symbol component.
Rectangle {
    id: root
    objectName: "shortcutFooter"

    required property ShortcutCheatSheetFooterModel footer
    property Component symbolComponent: null

    // One line of badges is the 38-point bar; more lines add their height,
    // up to three.
    readonly property int lineHeight: 22
    readonly property int padding: 8
    readonly property int lines: Math.max(1, Math.round((flow.height + 10) / (lineHeight + 10)))
    implicitHeight: Math.min(lines, 3) * (lineHeight + 10) - 10 + 2 * padding
    implicitWidth: 800
    color: Theme.surface1

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        z: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        spacing: 10

        Item {
            id: openButton
            objectName: "shortcutFooter.openCheatSheet"
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter

            Loader {
                property string name: "keyboard"
                property color tint: Qt.rgba(1, 1, 1, 0.6)
                anchors.centerIn: parent
                width: 15
                height: 15
                sourceComponent: root.symbolComponent
            }
            MouseArea {
                id: openArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.footer.openCheatSheet()
            }
            ToolTip.visible: openArea.containsMouse
            ToolTip.text: root.footer.openHelpText
            ToolTip.delay: 500
        }

        Rectangle {
            width: 1
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.08)
        }

        // The badges wrap onto further lines instead of running past the
        // window's edge; beyond three lines the strip scrolls.
        Flickable {
            id: strip
            objectName: "shortcutFooter.strip"
            width: parent.width - 28 - 1 - 30
            height: root.height
            contentWidth: width
            contentHeight: flow.height + 2 * root.padding
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar {
                policy: strip.contentHeight > strip.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Flow {
                id: flow
                x: 0
                y: root.padding
                width: strip.width - 12
                spacing: 10

                Repeater {
                    model: root.footer

                    delegate: Item {
                        id: item
                        required property string label
                        required property string shortcut
                        required property string itemObjectName
                        objectName: itemObjectName
                        width: itemRow.implicitWidth
                        height: root.lineHeight

                        Row {
                            id: itemRow
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5

                            Rectangle {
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
                                    text: item.shortcut
                                    textFormat: Text.PlainText
                                    color: Theme.textPrimary
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    font.family: "JetBrains Mono"
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: item.label
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
        }
    }
}
