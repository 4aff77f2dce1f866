pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Vcs

// The selected change: the Info tab (action texts, errors, title, the label
// rows and the bookmark actions) and the Diff tab (the change's diff), or
// "Select a change" without a selection.
Item {
    id: detail
    required property ChangesViewModel viewModel
    readonly property ChangesViewModel vm: viewModel
    readonly property var change: vm.selectedChange

    Column {
        objectName: "changes.noSelection"
        anchors.centerIn: parent
        visible: !detail.vm.hasSelectedChange && detail.vm.selectedChangeID === ""
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "point.3.connected.trianglepath.dotted"
            color: Theme.textTertiary
        }
        Text {
            text: "Select a change"
            color: Theme.textTertiary
            font.pixelSize: 13
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: detail.vm.selectedChangeID !== ""
        spacing: 0

        // Tab bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabs.implicitHeight + 1
            Row {
                id: tabs
                Repeater {
                    model: ["Info", "Diff"]
                    Controls.AbstractButton {
                        id: tab
                        required property string modelData
                        readonly property bool active: detail.vm.detailTab === modelData
                        objectName: "changes.tab." + modelData.toLowerCase()
                        implicitWidth: label.implicitWidth + 28
                        implicitHeight: label.implicitHeight + 18
                        focusPolicy: Qt.TabFocus
                        onClicked: detail.vm.selectDetailTab(modelData)
                        contentItem: Text { // qmllint disable deferred-property-id
                            id: label
                            text: tab.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tab.active ? Theme.accent : Theme.textSecondary
                            font.pixelSize: 12
                            font.weight: tab.active ? Font.DemiBold : Font.Normal
                            font.underline: tab.visualFocus
                        }
                        Rectangle {
                            visible: tab.active
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: Theme.accent
                        }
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

        // Info tab.
        Flickable {
            id: info
            objectName: "changes.info"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: detail.vm.detailTab === "Info"
            clip: true
            contentWidth: width
            contentHeight: infoColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

            Column {
                id: infoColumn
                width: info.width
                padding: 20
                spacing: 12
                readonly property real inner: width - 40

                Text {
                    objectName: "changes.actionMessage"
                    visible: detail.vm.actionMessage !== ""
                    width: parent.inner
                    text: detail.vm.actionMessage
                    color: Theme.success
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "changes.actionError"
                    visible: detail.vm.actionError !== ""
                    width: parent.inner
                    text: detail.vm.actionError
                    color: Theme.danger
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "changes.detailError"
                    visible: detail.vm.detailError !== ""
                    width: parent.inner
                    text: detail.vm.detailError
                    color: Theme.danger
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Controls.BusyIndicator {
                    visible: detail.vm.detailSpinner
                    running: visible
                    width: 20
                    height: 28
                    topPadding: 8
                }
                Column {
                    visible: detail.vm.hasSelectedChange
                    width: parent.inner
                    spacing: 12
                    Text {
                        objectName: "changes.infoTitle"
                        width: parent.width
                        text: detail.change.title || ""
                        color: Theme.textPrimary
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    Repeater {
                        model: [["ID", "id"], ["Author", "author"], ["Date", "date"], ["Bookmarks", "bookmarks"]]
                        Row {
                            id: infoLine
                            required property var modelData
                            width: parent.width
                            Text {
                                width: 82
                                text: infoLine.modelData[0]
                                color: Theme.textTertiary
                                font.pixelSize: 11
                            }
                            TextEdit {
                                objectName: "changes.info." + infoLine.modelData[1]
                                width: parent.width - 82
                                readOnly: true
                                selectByMouse: true
                                text: detail.change[infoLine.modelData[1]] || ""
                                color: Theme.textPrimary
                                font.pixelSize: 11
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    BookmarkActions {
                        width: parent.width
                        viewModel: detail.vm
                        bookmarkNames: detail.change.bookmarkNames || []
                    }
                }
            }
        }

        // Diff tab.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: detail.vm.detailTab === "Diff"
            color: Theme.base
            Text {
                objectName: "changes.diffError"
                visible: detail.vm.diffError !== ""
                x: 20
                y: 20
                width: parent.width - 40
                text: detail.vm.diffError
                color: Theme.danger
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Controls.BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                visible: detail.vm.diffError === "" && detail.vm.diffSpinner
                running: visible
            }
            UnifiedDiffView {
                objectName: "changes.diff"
                anchors.fill: parent
                visible: detail.vm.diffError === "" && !detail.vm.diffSpinner
                diffText: detail.vm.selectedDiff
            }
        }
    }
}
