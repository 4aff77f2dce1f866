pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The issues screen: the header with the state filter, the error banner, the
// issue list (with the create form on top) beside the selected issue's
// detail, and the close sheet. Everything shown comes from the view model.
Shared.ListDetailPage {
    id: root
    objectName: "issues.root"

    required property IssuesViewModel viewModel

    // A form button: the label on `fill`, or a bare text button (underlined
    // while hovered) when the fill is transparent; a small spinner while busy.
    component FormButton: Shared.Button {
        chipHeight: 28
        leftPadding: 12
        rightPadding: 12
        spacing: 6
        tint: Theme.textPrimary
        disabledOpacity: 0.45
        fill: "transparent"
        hoverFill: fill
        borderColor: "transparent"
        underlineOnHover: fill.a === 0
    }
    readonly property IssuesViewModel vm: viewModel

    Component.onCompleted: {
        vm.appear()
        issueList.forceActiveFocus()
    }

    title: "Issues"
    headerItems: [
        Rectangle {
            implicitWidth: filters.implicitWidth
            implicitHeight: filters.implicitHeight
            radius: 6
            color: Theme.inputBackground
            border.width: 1
            border.color: Theme.border
            Row {
                id: filters
                Repeater {
                    model: [{ text: "Open", value: "open" }, { text: "Closed", value: "closed" },
                            { text: "All", value: "" }]
                    Controls.AbstractButton {
                        id: filter
                        required property var modelData
                        readonly property bool active: root.vm.stateFilter === modelData.value
                        objectName: "issues.filter." + modelData.text
                        implicitWidth: filterText.implicitWidth + 20
                        implicitHeight: filterText.implicitHeight + 10
                        focusPolicy: Qt.TabFocus
                        onClicked: root.vm.chooseFilter(modelData.text)
                        background: Rectangle {
                            radius: 6
                            color: filter.active ? Theme.pillActive : "transparent"
                            border.width: 1
                            border.color: filter.visualFocus ? Theme.accent : Theme.pillBorder
                        }
                        contentItem: Text { // qmllint disable deferred-property-id
                            id: filterText
                            text: filter.modelData.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: filter.active ? Theme.accent : Theme.textSecondary
                            font.pixelSize: 11
                            font.weight: filter.active ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        },
        Shared.SymbolButton {
            objectName: "issues.createButton"
            symbol: "plus"
            tint: Theme.accent
            side: 20
            size: 12
            restingOpacity: 0.85
            onClicked: root.vm.toggleCreate()
        },
        Controls.BusyIndicator {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            visible: root.vm.isLoading
            running: visible
        },
        Shared.SymbolButton {
            objectName: "issues.refreshButton"
            symbol: "arrow.clockwise"
            side: 20
            size: 12
            tint: Theme.textSecondary
            restingOpacity: 0.85
            onClicked: root.vm.refresh()
        }
    ]

    // Error banner.
    banners: Rectangle {
        objectName: "issues.errorBanner"
        Layout.fillWidth: true
        Layout.preferredHeight: bannerRow.implicitHeight + 16
        visible: root.vm.hasError
        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.10)
        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            SymbolIcon { width: 12; height: 12; name: "exclamationmark.triangle"; color: Theme.warning }
            Text {
                Layout.fillWidth: true
                text: root.vm.error
                color: Theme.textSecondary
                font.pixelSize: 12
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            FormButton {
                title: "Retry"
                tint: Theme.accent
                leftPadding: 4
                rightPadding: 4
                onClicked: root.vm.refresh()
            }
            Shared.SymbolButton {
                symbol: "xmark"
                size: 10
                tint: Theme.textTertiary
                side: 20
                restingOpacity: 0.85
                onClicked: root.vm.dismissError()
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
    }

    // The list column.
    list: IssueList {
        id: issueList
        anchors.fill: parent
        viewModel: root.vm
    }

    detail: IssueDetail {
        Layout.fillWidth: true
        Layout.fillHeight: true
        viewModel: root.vm
    }

    // The close sheet.
    Shared.SheetFrame {
        objectName: "issues.closeSheet"
        visible: root.vm.closeSheetShown
        sheetWidth: 420
        sheetHeight: 260
        onDismissed: root.vm.dismissCloseSheet()
        onVisibleChanged: if (visible) closeComment.area.forceActiveFocus()
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            Text { text: "Close issue"; color: Theme.textPrimary; font.pixelSize: 16; font.bold: true }
            Text {
                Layout.fillWidth: true
                text: root.vm.closeTargetTitle
                color: Theme.textSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            InputArea {
                id: closeComment
                objectName: "issues.closeSheet.comment"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                radius: 8
                inset: 8
                text: root.vm.closeComment
                onEdited: root.vm.closeComment = text
            }
            Text { text: "Optional closing comment"; color: Theme.textTertiary; font.pixelSize: 11 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item { Layout.fillWidth: true }
                FormButton {
                    objectName: "issues.closeSheet.cancel"
                    title: "Cancel"
                    tint: Theme.textSecondary
                    titleSize: 13
                    titleWeight: Font.Normal
                    onClicked: root.vm.cancelClose()
                }
                FormButton {
                    objectName: "issues.closeSheet.submit"
                    title: "Close"
                    fill: Theme.accent
                    titleWeight: Font.DemiBold
                    chipHeight: 30
                    busy: root.vm.isClosing
                    enabled: !root.vm.isClosing
                    onClicked: root.vm.submitClose()
                }
            }
        }
    }
}
