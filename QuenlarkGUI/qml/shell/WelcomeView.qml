pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Remote
import Quenlark.Shell
import Quenlark.Theme

// The start screen while no workspace is open: open a folder or a recent
// one, and, while remote mode is available, sign in to the cloud, watch the
// remote boot and switch to the remote sandboxes. Decisions live in
// WelcomeViewModel; this file lays out.
Rectangle {
    id: root
    objectName: "view.welcome"
    color: Theme.base
    implicitWidth: 720
    implicitHeight: 560

    property WorkspaceManager manager: null
    property RemoteModeStatus remoteMode: null
    readonly property alias viewModel: vm

    WelcomeViewModel {
        id: vm
        manager: root.manager
        remoteMode: root.remoteMode
    }

    FolderPickerDialog {
        id: folderDialog
        onFolderChosen: folder => root.manager.openWorkspaceUrl(folder)
    }

    // The three remote buttons: symbol and text on the base background, outlined.
    component SecondaryButton: AbstractButton {
        id: secondary
        property string symbol
        property color outline: Theme.border
        implicitWidth: Math.max(200, contentItem.implicitWidth + 48)
        implicitHeight: contentItem.implicitHeight + 28
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon {
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 15
                implicitHeight: 15
                name: secondary.symbol
                color: Theme.textPrimary
            }
            Label {
                Layout.alignment: Qt.AlignVCenter
                text: secondary.text
                color: Theme.textPrimary
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }
        background: Rectangle {
            radius: 8
            color: secondary.down ? Qt.lighter(Theme.surface1, 1.3)
                   : secondary.hovered ? Qt.lighter(Theme.surface1, 1.15) : Theme.surface1
            border.width: secondary.visualFocus ? 2 : 1
            border.color: secondary.visualFocus ? Theme.accent : secondary.outline
        }
    }

    Item {
        anchors.fill: parent
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(720, parent.width)
            anchors.centerIn: parent
            spacing: 32

            Item { Layout.preferredHeight: 16 } // with the spacing, 48 above the header

            // Header.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 56
                    implicitHeight: 56
                    name: "hammer.fill"
                    color: Theme.accent
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Quenlark"
                    color: Theme.textPrimary
                    font.pixelSize: 34
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "The workspace-native IDE for AI-driven development"
                    color: Theme.textSecondary
                    font.pixelSize: 14
                }
            }

            // Actions.
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                spacing: 12

                AbstractButton {
                    id: openFolder
                    objectName: "welcome.openFolder"
                    Layout.alignment: Qt.AlignTop
                    text: "Open Folder\u2026"
                    focus: true
                    focusPolicy: Qt.StrongFocus
                    implicitWidth: Math.max(200, contentItem.implicitWidth + 48)
                    implicitHeight: contentItem.implicitHeight + 28
                    onClicked: folderDialog.open()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: RowLayout {
                        spacing: 8
                        SymbolIcon {
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: 16
                            implicitHeight: 16
                            name: "folder.badge.plus"
                            color: Theme.textOnFill
                        }
                        Label {
                            Layout.alignment: Qt.AlignVCenter
                            text: openFolder.text
                            color: Theme.textOnFill
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: openFolder.down ? Qt.darker(Theme.accent, 1.2)
                               : openFolder.hovered ? Qt.lighter(Theme.accent, 1.08) : Theme.accent
                        border.width: openFolder.visualFocus ? 2 : 0
                        border.color: Theme.textOnFill
                    }
                }

                // The remote section: the sign-in button, or once signed in the
                // manage and browse buttons with the boot's status line.
                SecondaryButton {
                    objectName: "welcome.remote.signIn"
                    Layout.alignment: Qt.AlignTop
                    visible: vm.remoteFeatureEnabled && !vm.remoteShellPhase
                    text: "Sign in to Quenlark Cloud"
                    symbol: "icloud.and.arrow.down.fill"
                    onClicked: vm.showSignInSheet = true
                }
                ColumnLayout {
                    objectName: "welcome.remote.signedIn"
                    Layout.alignment: Qt.AlignTop
                    visible: vm.remoteFeatureEnabled && vm.remoteShellPhase
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        SecondaryButton {
                            objectName: "welcome.remote.manage"
                            text: "Signed in \u00B7 Manage"
                            symbol: "checkmark.icloud.fill"
                            outline: Theme.accent
                            onClicked: vm.showSignInSheet = true
                        }
                        SecondaryButton {
                            objectName: "welcome.remote.browse"
                            text: "Browse Sandboxes"
                            symbol: "rectangle.stack"
                            onClicked: vm.browseSandboxes()
                        }
                    }
                    RowLayout {
                        visible: vm.remoteStatusMessage !== ""
                        spacing: 8
                        Label {
                            objectName: "welcome.remote.status"
                            text: vm.remoteStatusMessage
                            textFormat: Text.PlainText
                            color: Theme.textTertiary
                            font.pixelSize: 11
                        }
                        AbstractButton {
                            id: cancelBoot
                            objectName: "welcome.remote.cancelBoot"
                            visible: vm.showsCancelBoot
                            text: "Cancel boot"
                            focusPolicy: Qt.StrongFocus
                            onClicked: vm.cancelBoot()
                            Keys.onReturnPressed: clicked()
                            contentItem: Label {
                                text: cancelBoot.text
                                color: Theme.warning
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                font.underline: cancelBoot.hovered || cancelBoot.visualFocus
                            }
                            background: null
                        }
                    }
                }
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(560, column.width - 80)
                Layout.preferredHeight: 1
                color: Theme.border
            }

            // Recent workspaces.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    text: "Recent Workspaces"
                    color: Theme.textSecondary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "welcome.recents.empty"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    Layout.bottomMargin: 24
                    visible: recentList.count === 0
                    text: "No recent workspaces yet \u2014 open a folder to get started."
                    color: Theme.textTertiary
                    font.pixelSize: 13
                }
                ListView {
                    id: recentList
                    objectName: "welcome.recents"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 280)
                    visible: count > 0
                    clip: true
                    spacing: 4
                    model: vm.recents
                    keyNavigationEnabled: true
                    currentIndex: -1
                    activeFocusOnTab: true
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Keys.onReturnPressed: if (currentItem && currentItem.enabled) (currentItem as AbstractButton).clicked()
                    Keys.onEnterPressed: if (currentItem && currentItem.enabled) (currentItem as AbstractButton).clicked()
                    Keys.onDeletePressed: if (currentItem && currentItem.enabled) vm.removeRecent(vm.recents[currentIndex].path)
                    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

                    delegate: AbstractButton {
                        id: row
                        objectName: "welcome.recent.row"
                        required property var modelData
                        required property int index
                        readonly property bool missing: modelData.missing
                        readonly property bool current: ListView.isCurrentItem && recentList.activeFocus
                        width: recentList.width
                        enabled: !missing
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        implicitHeight: content.implicitHeight + 20
                        onClicked: vm.openRecent(modelData.path)
                        // The keyboard's row shows as a hovered one.
                        background: Shared.SidebarRowBackground {
                            cornerRadius: 6
                            defaultFill: row.current ? Theme.rowHover : "transparent"
                            border.width: row.current ? 1 : 0
                            border.color: Theme.accent
                        }
                        contentItem: RowLayout { // qmllint disable deferred-property-id
                            id: content
                            spacing: 12
                            Item {
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 15
                                Layout.leftMargin: 12
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    implicitWidth: 15
                                    implicitHeight: 15
                                    name: "folder.fill"
                                    color: row.missing ? Theme.textTertiary : Theme.accent
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: "welcome.recent.name"
                                    Layout.fillWidth: true
                                    text: row.modelData.displayName
                                    textFormat: Text.PlainText
                                    color: row.missing ? Theme.textTertiary : Theme.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    font.strikeout: row.missing
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.shownPath
                                    textFormat: Text.PlainText
                                    color: Theme.textTertiary
                                    font.pixelSize: 11
                                    maximumLineCount: 1
                                    elide: Text.ElideMiddle
                                }
                            }
                            AbstractButton {
                                id: remove
                                objectName: "welcome.recent.remove"
                                Layout.rightMargin: 12
                                implicitWidth: 18
                                implicitHeight: 18
                                visible: row.hovered || row.current
                                hoverEnabled: true
                                focusPolicy: Qt.NoFocus
                                onClicked: vm.removeRecent(row.modelData.path)
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove from recents"
                                ToolTip.delay: 500
                                contentItem: SymbolIcon {
                                    implicitWidth: 14
                                    implicitHeight: 14
                                    name: "xmark.circle.fill"
                                    color: Theme.textTertiary
                                }
                                background: null
                            }
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 16 }
        }
    }

    // The sign-in sheet over the screen: the cloud sign-in panel.
    Popup {
        id: signInSheet
        objectName: "welcome.signInSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.max(480, Math.min(560, root.width - 80))
        height: Math.max(360, Math.min(520, root.height - 80))
        padding: 0
        visible: vm.showSignInSheet && vm.authModel !== null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: vm.showSignInSheet = false
        background: Rectangle {
            radius: 12
            color: Theme.surface1
            border.color: Theme.border
        }
        // By its address: a bound file's component would not load in a loader.
        contentItem: Loader {
            readonly property bool shown: signInSheet.visible
            onShownChanged: build()
            Component.onCompleted: build()
            function build() {
                if (!shown)
                    source = ""
                else if (status === Loader.Null)
                    setSource("qrc:/qt/qml/Quenlark/Remote/SignInView.qml", { "model": Qt.binding(() => vm.authModel) })
            }
        }
    }
}
