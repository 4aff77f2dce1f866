pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Remote

// The workspace switcher: the error banner, the repository filter bar (when
// the host offers a filter), and the list or the panel of the model's state,
// with the delete confirmation. Up/Down walk the rows, Return opens one,
// Delete asks to delete a remote one. It starts no load itself.
Rectangle {
    id: root
    objectName: "switcher.root"
    color: Theme.surface1

    required property WorkspaceSwitcherViewModel viewModel
    property bool offersRepoFilter: false
    property bool offersSignIn: false
    property bool hasRetry: false
    property string focusedWorkspaceID: ""
    signal open(string workspaceId)
    signal signIn()
    signal retry()
    signal selectRepoFilter()
    signal clearRepoFilter()
    signal focusedWorkspaceResolved(string workspaceId)

    readonly property string bannerText: viewModel.errorMessage.length > 0 ? viewModel.errorMessage
                                         : viewModel.stateName === "backendUnavailable" ? viewModel.stateMessage : ""
    function doRetry() {
        if (hasRetry)
            retry()
        else
            viewModel.scheduleRefresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "switcher.error"
            visible: root.bannerText.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: bannerRow.implicitHeight + 16
            color: Qt.rgba(1, 0.23, 0.19, 0.08)
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: root.bannerText
                    color: Theme.danger
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Controls.Button {
                    objectName: "switcher.error.retry"
                    text: "Retry"
                    onClicked: root.doRetry()
                }
            }
        }

        Rectangle {
            visible: root.offersRepoFilter
            Layout.fillWidth: true
            Layout.preferredHeight: filterRow.implicitHeight + 16
            color: Qt.rgba(1, 1, 1, 0.08 * 0.6)
            RowLayout {
                id: filterRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                Controls.Button {
                    objectName: "switcher.filter.repo"
                    text: root.viewModel.repoFilterLabel
                    icon.name: "view-filter"
                    onClicked: root.selectRepoFilter()
                }
                Controls.AbstractButton {
                    objectName: "switcher.filter.repo.clear"
                    visible: root.viewModel.hasRepoFilter
                    Accessible.name: "Clear repo filter"
                    implicitWidth: 16
                    implicitHeight: 16
                    onClicked: root.clearRepoFilter()
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        color: Theme.textSecondary
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "switcher.loading"
                visible: root.viewModel.stateName === "loading"
                anchors.centerIn: parent
                spacing: 8
                Controls.BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                Text {
                    text: "Loading workspaces…"
                    color: Theme.textSecondary
                    font.pixelSize: 12
                }
            }

            Column {
                id: panel
                readonly property string kind: {
                    const s = root.viewModel.stateName
                    if (s === "backendUnavailable" || s === "signedOut" || s === "emptySignedIn")
                        return s
                    if (s === "loaded" && list.count === 0 && root.viewModel.hasRepoFilter)
                        return "filtered"
                    return ""
                }
                objectName: {
                    switch (kind) {
                    case "backendUnavailable": return "switcher.empty.backendUnavailable"
                    case "signedOut": return "switcher.empty.signedOut"
                    case "emptySignedIn": return "switcher.empty.signedIn"
                    case "filtered": return "switcher.empty.filtered"
                    }
                    return ""
                }
                visible: kind.length > 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 420)
                spacing: 12
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 36
                    name: panel.kind === "backendUnavailable" ? "exclamationmark.triangle"
                          : panel.kind === "signedOut" ? "person.crop.circle.badge.xmark" : "tray"
                    color: Theme.textSecondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: panel.kind === "backendUnavailable" ? "Backend unavailable"
                          : panel.kind === "signedOut" ? "Signed out"
                          : panel.kind === "emptySignedIn" ? "No remote workspaces yet"
                          : "No workspaces in " + root.viewModel.repoFilterLabel
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: panel.kind === "backendUnavailable" ? "Pull to refresh or retry to reconnect."
                          : panel.kind === "signedOut" ? "Your session expired. Sign in again to see your workspaces."
                          : panel.kind === "emptySignedIn" ? "When you create a workspace on the web or CLI, it will show up here."
                          : "Create a workspace or choose all repos."
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Controls.Button {
                    objectName: panel.objectName + ".action"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: panel.kind === "backendUnavailable" || (panel.kind === "signedOut" && root.offersSignIn)
                    highlighted: true
                    text: panel.kind === "signedOut" ? "Sign in" : "Retry"
                    onClicked: panel.kind === "signedOut" ? root.signIn() : root.doRetry()
                }
            }

            ListView {
                id: list
                objectName: "switcher.rows"
                visible: root.viewModel.stateName === "loaded" && panel.kind.length === 0
                anchors.fill: parent
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                model: root.viewModel.stateName === "loaded" ? root.viewModel.rows : []
                readonly property string focusKey: root.focusedWorkspaceID + "|" + root.viewModel.rows.map(r => r.id).join(",") // qmllint disable type
                onFocusKeyChanged: scrollToFocused()
                Component.onCompleted: scrollToFocused()
                function scrollToFocused() {
                    if (root.focusedWorkspaceID.length === 0)
                        return
                    const rows = root.viewModel.rows
                    for (let i = 0; i < rows.length; ++i) {
                        if (rows[i].id === root.focusedWorkspaceID) {
                            Qt.callLater(() => list.positionViewAtIndex(i, ListView.Center))
                            return
                        }
                    }
                }
                onDragEnded: if (contentY < -60) root.viewModel.scheduleRefresh()
                Keys.onReturnPressed: if (currentIndex >= 0) root.open(model[currentIndex].id)
                Keys.onDeletePressed: if (currentIndex >= 0 && model[currentIndex].remote) root.viewModel.requestDelete(model[currentIndex].id)
                delegate: Controls.ItemDelegate {
                    id: rowItem
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    objectName: (root.focusedWorkspaceID === modelData.id ? "deeplink.focused." : "switcher.row.") + modelData.id
                    highlighted: ListView.isCurrentItem && list.activeFocus
                    onClicked: root.open(modelData.id)
                    Component.onCompleted: if (root.focusedWorkspaceID === modelData.id) root.focusedWorkspaceResolved(modelData.id)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        enabled: rowItem.modelData.remote
                        onTapped: menu.popup()
                    }
                    Controls.Menu {
                        id: menu
                        Controls.MenuItem {
                            objectName: "switcher.row.delete"
                            text: "Delete…"
                            onTriggered: root.viewModel.requestDelete(rowItem.modelData.id)
                        }
                    }
                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        spacing: 12
                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 16
                            SymbolIcon {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                name: rowItem.modelData.remote ? "globe" : "folder.fill"
                                color: Theme.accent
                            }
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Row {
                                spacing: 6
                                Text {
                                    visible: rowItem.modelData.repoLabel.length > 0
                                    text: rowItem.modelData.repoLabel
                                    color: Theme.textSecondary
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    text: rowItem.modelData.title
                                    color: Theme.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    textFormat: Text.PlainText
                                }
                            }
                            Row {
                                spacing: 8
                                Rectangle {
                                    width: badge.implicitWidth + 12
                                    height: badge.implicitHeight + 2
                                    radius: 4
                                    color: "transparent"
                                    border.width: 1
                                    border.color: Qt.rgba(1, 1, 1, 0.6 * 0.3)
                                    Text {
                                        id: badge
                                        anchors.centerIn: parent
                                        text: rowItem.modelData.state
                                        color: Theme.textSecondary
                                        font.pixelSize: 11
                                        textFormat: Text.PlainText
                                    }
                                }
                                Text {
                                    text: rowItem.modelData.recency
                                    color: Theme.textSecondary
                                    font.pixelSize: 11
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Open while a deletion awaits confirmation.
    Controls.Dialog {
        id: deleteDialog
        objectName: "switcher.delete"
        anchors.centerIn: parent
        modal: true
        title: "Delete workspace?"
        visible: root.viewModel.pendingDeleteID.length > 0
        property string presented: root.viewModel.pendingDeleteID
        Text {
            text: "This cannot be undone."
            color: Theme.textSecondary
        }
        footer: Controls.DialogButtonBox {
            Controls.Button {
                objectName: "switcher.delete.cancel"
                text: "Cancel"
                Controls.DialogButtonBox.buttonRole: Controls.DialogButtonBox.RejectRole // qmllint disable type
            }
            Controls.Button {
                objectName: "switcher.delete.confirm"
                text: "Delete"
                Controls.DialogButtonBox.buttonRole: Controls.DialogButtonBox.DestructiveRole // qmllint disable type
                // The confirmation reaches the model while the id is still pending.
                onClicked: {
                    const id = deleteDialog.presented
                    root.viewModel.scheduleConfirmDelete(id)
                    deleteDialog.close()
                }
            }
        }
        onRejected: root.viewModel.cancelDelete()
        onClosed: if (root.viewModel.pendingDeleteID.length > 0) root.viewModel.cancelDelete()
    }
}
