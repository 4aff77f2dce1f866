pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The inspector's diff tab: the selected task node's file changes as a file
// index and one card per file, with loading, error, empty and unavailable
// states, and a button that opens the same cards in a larger window.
Rectangle {
    id: root

    required property var controller
    readonly property var model: controller.model
    readonly property bool hasFiles: model.fileCount > 0

    color: Theme.surface1
    Accessible.role: Accessible.Pane

    Component.onCompleted: controller.appeared()
    Component.onDestruction: controller.disappeared()
    onVisibleChanged: visible ? controller.appeared() : controller.disappeared()

    Item {
        objectName: "diffTab.root"
        width: 1
        height: 1
    }

    // The file index row the keyboard is on (Up and Down move it, Return
    // scrolls to its card).
    property int currentFile: -1

    function scrollToCard(i) {
        const card = cards.itemAt(i)
        if (!card)
            return
        const end = Math.max(0, scroller.contentHeight - scroller.height)
        scrollTo.stop()
        scrollTo.to = Math.min(card.y + files.y, end)
        scrollTo.start()
    }

    function statusColor(status) {
        return status === "A" ? Theme.diffAddedText : status === "M" ? Theme.diffHunkText
             : status === "D" ? Theme.diffRemovedText : status === "R" ? Theme.warning : Theme.textTertiary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            visible: root.controller.hasRequest && root.hasFiles
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? expandButton.height + 12 : 0
            color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.5)

            Rectangle {
                id: expandButton
                objectName: "diffTab.expand"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: expandRow.implicitWidth + 16
                height: expandRow.implicitHeight + 8
                radius: 6
                color: Theme.inputBackground
                Accessible.role: Accessible.Button
                Accessible.name: "Expand"
                ToolTip.visible: expandMouse.containsMouse
                ToolTip.text: "Open diff in a larger window"

                RowLayout {
                    id: expandRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        name: "arrow.up.left.and.arrow.down.right"
                        color: Theme.textSecondary
                        Layout.preferredWidth: 10
                        Layout.preferredHeight: 10
                    }
                    Text {
                        text: "Expand"
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.textSecondary
                    }
                }
                MouseArea {
                    id: expandMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.modalPresented = true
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
                objectName: "diffTab.unavailable"
                visible: !root.controller.hasRequest
                anchors.centerIn: parent
                text: "Diff unavailable for this node."
                font.pixelSize: 12
                color: Theme.textSecondary
            }

            ColumnLayout {
                objectName: "diffTab.loading"
                visible: root.controller.hasRequest && root.model.isLoading
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    running: parent.visible
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
                Text {
                    text: "Loading diff…"
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
            }

            ColumnLayout {
                objectName: "diffTab.error"
                visible: root.controller.hasRequest && !root.model.isLoading && root.model.hasError
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: root.model.errorMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.danger
                }
                Text {
                    visible: root.model.recoveryHint.length > 0
                    Layout.fillWidth: true
                    text: root.model.recoveryHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "diffTab.retry"
                    text: "Retry"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler {
                        onTapped: root.model.retryLastRequest()
                    }
                }
            }

            Text {
                objectName: "diffTab.empty"
                visible: root.controller.hasRequest && !root.model.isLoading && !root.model.hasError && !root.hasFiles
                anchors.centerIn: parent
                text: "No file changes."
                font.pixelSize: 12
                color: Theme.textSecondary
            }

            Flickable {
                id: scroller
                visible: root.controller.hasRequest && !root.model.isLoading && !root.model.hasError && root.hasFiles
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: files.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                focus: true
                Keys.onUpPressed: root.currentFile = Math.max(0, root.currentFile - 1)
                Keys.onDownPressed: root.currentFile = Math.min(root.model.fileCount - 1, root.currentFile + 1)
                Keys.onReturnPressed: root.scrollToCard(root.currentFile)
                Keys.onEnterPressed: root.scrollToCard(root.currentFile)

                NumberAnimation {
                    id: scrollTo
                    target: scroller
                    property: "contentY"
                    duration: 200
                    easing.type: Easing.OutQuad
                }

                Column {
                    id: files
                    x: 12
                    y: 12
                    width: scroller.width - 24
                    spacing: 12

                    Rectangle {
                        objectName: "diffTab.largeWarning"
                        visible: root.model.showLargeDiffWarning
                        width: parent.width
                        height: visible ? warningText.implicitHeight + 20 : 0
                        radius: 6
                        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.12)
                        Text {
                            id: warningText
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Large diff — expand files individually."
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Theme.warning
                        }
                    }

                    Rectangle {
                        objectName: "diffTab.fileList"
                        width: parent.width
                        height: fileIndex.implicitHeight + 20
                        radius: 6
                        color: Theme.surface2
                        Accessible.role: Accessible.List

                        Column {
                            id: fileIndex
                            x: 10
                            y: 10
                            width: parent.width - 20
                            spacing: 6

                            Text {
                                text: "FILES"
                                font.pixelSize: 10
                                font.bold: true
                                color: Theme.textTertiary
                            }
                            Repeater {
                                model: root.model.files
                                delegate: Rectangle {
                                    id: fileRow
                                    required property var modelData
                                    required property int index
                                    objectName: "diffTab.fileButton." + modelData.accessibilitySuffix
                                    width: fileIndex.width
                                    height: rowContent.implicitHeight + 4
                                    radius: 4
                                    color: root.currentFile === index ? Theme.rowSelected : "transparent"
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.path

                                    RowLayout {
                                        id: rowContent
                                        anchors.fill: parent
                                        spacing: 8

                                        Text {
                                            Layout.preferredWidth: 16
                                            text: fileRow.modelData.status
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 9
                                            font.bold: true
                                            color: root.statusColor(fileRow.modelData.status)
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: fileRow.modelData.path
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 11
                                            color: Theme.textPrimary
                                        }
                                        Text {
                                            visible: fileRow.modelData.additionCount > 0
                                            text: "+" + fileRow.modelData.additionCount
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 10
                                            font.bold: true
                                            color: Theme.diffAddedText
                                        }
                                        Text {
                                            visible: fileRow.modelData.deletionCount > 0
                                            text: "-" + fileRow.modelData.deletionCount
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 10
                                            font.bold: true
                                            color: Theme.diffRemovedText
                                        }
                                    }
                                    TapHandler {
                                        onTapped: {
                                            root.currentFile = fileRow.index
                                            scroller.forceActiveFocus()
                                            root.scrollToCard(fileRow.index)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Repeater {
                        id: cards
                        model: root.model.files
                        delegate: DiffFileCardView {
                            required property var modelData
                            card: modelData
                            width: files.width
                        }
                    }
                }
            }
        }
    }

    DiffLargerWindow {
        model: root.model
        visible: root.controller.modalPresented
        onDismissed: root.controller.modalPresented = false
    }
}
