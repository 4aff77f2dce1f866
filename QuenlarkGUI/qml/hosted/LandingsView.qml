pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The landings screen: the header with the state filter menu, the load error
// or the action banner over the landing list (with the create form on top)
// beside the selected landing's detail, the review sheet and the land
// confirmation. Everything shown comes from the view model.
Shared.ListDetailPage {
    id: root
    objectName: "landings.root"

    required property LandingsViewModel viewModel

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
    readonly property LandingsViewModel vm: viewModel

    Component.onCompleted: {
        vm.appear()
        landingList.forceActiveFocus()
    }

    title: "Landings"
    headerItems: [
        MenuPill {
            id: filterMenu
            objectName: "landings.filterMenu"
            label: root.vm.filterLabel
            trailingSymbol: "chevron.down"
            Controls.MenuItem {
                objectName: "landings.filter.all"
                text: "All"
                checkable: true
                checked: root.vm.stateFilter === ""
                onTriggered: root.vm.chooseFilter("")
            }
            Controls.MenuItem {
                objectName: "landings.filter.open"
                text: "Open"
                checkable: true
                checked: root.vm.stateFilter === "open"
                onTriggered: root.vm.chooseFilter("open")
            }
            Controls.MenuItem {
                objectName: "landings.filter.draft"
                text: "Draft"
                checkable: true
                checked: root.vm.stateFilter === "draft"
                onTriggered: root.vm.chooseFilter("draft")
            }
            Controls.MenuItem {
                objectName: "landings.filter.merged"
                text: "Merged"
                checkable: true
                checked: root.vm.stateFilter === "merged"
                onTriggered: root.vm.chooseFilter("merged")
            }
            Controls.MenuItem {
                objectName: "landings.filter.closed"
                text: "Closed"
                checkable: true
                checked: root.vm.stateFilter === "closed"
                onTriggered: root.vm.chooseFilter("closed")
            }
            Controls.MenuItem {
                objectName: "landings.filter.other"
                text: "Other"
                checkable: true
                checked: root.vm.stateFilter === "other"
                onTriggered: root.vm.chooseFilter("other")
            }
        },
        Shared.SymbolButton {
            objectName: "landings.createToggle"
            symbol: root.vm.showCreate ? "xmark" : "plus"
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
            objectName: "landings.refreshButton"
            symbol: "arrow.clockwise"
            side: 20
            size: 12
            tint: Theme.textSecondary
            restingOpacity: 0.85
            onClicked: root.vm.refresh()
        }
    ]

    contentState: vm.hasError ? "error" : "list"

    // The load error, in place of the list and detail.
    errorView: Column {
        objectName: "landings.loadError"
        anchors.centerIn: parent
        spacing: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "exclamationmark.triangle"
            color: Theme.warning
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm.error
            color: Theme.textSecondary
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
        FormButton {
            objectName: "landings.retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Retry"
            tint: Theme.accent
            titleSize: 13
            titleWeight: Font.Normal
            onClicked: root.vm.refresh()
        }
    }

    // The action banner.
    banners: Rectangle {
        objectName: "landings.actionError"
        Layout.fillWidth: true
        Layout.preferredHeight: actionRow.implicitHeight + 16
        visible: !root.vm.hasError && root.vm.hasActionError
        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.10)
        RowLayout {
            id: actionRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            SymbolIcon { width: 12; height: 12; name: "exclamationmark.triangle.fill"; color: Theme.warning }
            Text {
                Layout.fillWidth: true
                text: root.vm.actionError
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Shared.SymbolButton {
                objectName: "landings.dismissError"
                symbol: "xmark"
                size: 10
                tint: Theme.textTertiary
                side: 20
                restingOpacity: 0.85
                onClicked: root.vm.dismissActionError()
            }
        }
    }

    list: LandingList {
        id: landingList
        anchors.fill: parent
        viewModel: root.vm
    }

    detail: LandingDetail {
        Layout.fillWidth: true
        Layout.fillHeight: true
        viewModel: root.vm
    }

    // The review sheet.
    Shared.SheetFrame {
        objectName: "landings.reviewSheet"
        visible: root.vm.reviewSheetShown
        sheetWidth: 420
        sheetHeight: 280
        onDismissed: root.vm.dismissReview()
        onVisibleChanged: if (visible) reviewBody.area.forceActiveFocus()
        ColumnLayout {
            readonly property string action: root.vm.reviewAction
            readonly property bool requestChanges: action === "request_changes"
            id: reviewForm
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            Text {
                text: reviewForm.action === "approve" ? "Approve landing"
                    : reviewForm.requestChanges ? "Request changes" : "Comment on landing"
                color: Theme.textPrimary
                font.pixelSize: 16
                font.bold: true
            }
            InputArea {
                id: reviewBody
                objectName: "landings.review.body"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 140
                radius: 8
                inset: 8
                text: root.vm.reviewBody
                onEdited: root.vm.reviewBody = text
            }
            Text {
                text: reviewForm.action === "approve" ? "Optional review body"
                    : reviewForm.requestChanges ? "Explain what still needs to change" : "Optional comment"
                color: Theme.textTertiary
                font.pixelSize: 11
            }
            Text {
                visible: reviewForm.requestChanges
                text: "A review body is required when requesting changes."
                color: Theme.warning
                font.pixelSize: 11
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item { Layout.fillWidth: true }
                FormButton {
                    objectName: "landings.review.cancel"
                    title: "Cancel"
                    tint: Theme.textSecondary
                    titleSize: 13
                    titleWeight: Font.Normal
                    onClicked: root.vm.cancelReview()
                }
                FormButton {
                    objectName: "landings.review.submit"
                    title: reviewForm.action === "approve" ? "Approve"
                         : reviewForm.requestChanges ? "Request Changes" : "Comment"
                    fill: Theme.accent
                    titleWeight: Font.DemiBold
                    chipHeight: 30
                    busy: root.vm.isSubmittingReview
                    enabled: root.vm.canSubmitReview
                    onClicked: root.vm.submitReview()
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "landings.landDialog"
        visible: root.vm.landDialogShown
        title: "Land Landing"
        message: root.vm.landDialogMessage
        confirmText: "Land"
        confirmObjectName: "landings.confirmLandButton"
        dismissObjectName: "landings.cancelLandButton"
        onConfirmed: root.vm.confirmLand()
        onDismissed: root.vm.cancelLand()
    }
}
