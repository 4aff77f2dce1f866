pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Shell
import Quenlark.Theme

// The sidebar's remote section, while remote mode is available: the
// connection's status and its button, the remote sandboxes open, and Browse
// sandboxes. Built by its address when first shown, so that the first screen
// loads no controls' types.
ColumnLayout {
    id: section
    // The sidebar it is part of (its menus) and the sidebar's model.
    required property Item view
    required property SidebarViewModel sidebar
    spacing: 0
    readonly property var status: sidebar ? sidebar.remoteStatus : ({})

    component SectionTitle: RowLayout {
        property alias text: label.text
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        Layout.bottomMargin: 6
        Label {
            id: label
            textFormat: Text.PlainText
            color: Theme.textTertiary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Item {}
    }
    SectionTitle { text: "REMOTE" }
    RowLayout {
        objectName: "sidebar.remote.statusRow"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        spacing: 8
        SymbolIcon {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 11
            name: section.status.symbol || ""
            color: section.status.color || Theme.textTertiary
        }
        Label {
            Layout.fillWidth: true
            text: section.status.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            color: Theme.textSecondary
            font.pixelSize: 11
        }
        Button {
            id: remoteButton
            readonly property string kind: section.status.button || ""
            objectName: kind === "cancel" ? "sidebar.remote.cancelBoot"
                        : kind === "signIn" ? "sidebar.remote.signIn" : "sidebar.remote.signOut"
            flat: true
            onClicked: section.sidebar.remoteButton()
            background: Item {}
            contentItem: Label {
                text: remoteButton.kind === "cancel" ? "Cancel" : remoteButton.kind === "signIn" ? "Sign in" : "Sign out"
                color: remoteButton.kind === "cancel" ? Theme.danger
                       : remoteButton.kind === "signIn" ? Theme.accent : Theme.textTertiary
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
    }
    Label {
        objectName: "sidebar.remote.blocked"
        visible: parent.status.listPart === "booting"
        Layout.leftMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        text: "Waiting for first remote snapshot\u2026"
        color: Theme.textTertiary
        font.pixelSize: 11
    }
    Label {
        objectName: "sidebar.remote.empty"
        visible: parent.status.listPart === "connected" && (parent.status.tabs || []).length === 0
        Layout.leftMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        text: "No remote sandboxes open"
        color: Theme.textTertiary
        font.pixelSize: 11
    }
    Repeater {
        model: parent.status.listPart === "connected" ? (parent.status.tabs || []) : []
        delegate: ItemDelegate {
            id: remoteRow
            required property var modelData
            objectName: "sidebar.remote.row." + modelData.workspaceId
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 4
            bottomPadding: 4
            onClicked: section.sidebar.browseSandboxes()
            background: Shared.SidebarRowBackground { cornerRadius: 0 }
            contentItem: RowLayout {
                spacing: 7
                SymbolIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 10
                    name: "cloud.fill"
                    color: Theme.accent
                }
                Label {
                    Layout.fillWidth: true
                    text: remoteRow.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: section.view.openRemoteRowMenu(remoteRow.modelData.workspaceId, remoteRow)
            }
            Keys.onMenuPressed: section.view.openRemoteRowMenu(remoteRow.modelData.workspaceId, remoteRow)
        }
    }
    SidebarNavRow {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: parent.status.listPart === "booting" || parent.status.listPart === "connected"
        symbol: "rectangle.stack"
        label: "Browse sandboxes"
        isSelected: section.sidebar !== null && section.sidebar.browseSandboxesSelected
        onClicked: section.sidebar.browseSandboxes()
    }
    Label {
        visible: parent.status.listPart === "booting"
        Layout.leftMargin: 16
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        text: "Sandbox picker unlocks after initial sync."
        color: Theme.textTertiary
        font.pixelSize: 10
    }
}
