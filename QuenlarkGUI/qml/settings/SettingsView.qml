pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Controls as Shared

// The settings screen: a header bar and one scrolling column (at most 720
// wide, at the window's left) of seven cards: developer tools, the operator
// sidebar, unsafe agent flags, the browser search engine, the default shell,
// vim mode and keyboard shortcuts. Every control writes its setting at once.
// Tab walks the controls; in the shortcut list Up/Down walk the rows and
// Return records. Each appearance looks Neovim and the shells up again.
Rectangle {
    id: root
    objectName: "settings.root"
    required property SettingsViewModel viewModel
    readonly property ShortcutSettingsCardModel shortcuts: viewModel.shortcuts
    color: Theme.surface1

    Component.onCompleted: viewModel.refresh()

    // Keeps the item that took the focus in view.
    function reveal(item) {
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        // A margin of about a row, so the rows around it show too.
        const margin = 48
        if (top < flick.contentY + 8)
            flick.contentY = Math.max(0, top - margin)
        else if (bottom > flick.contentY + flick.height - 8)
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, bottom - flick.height + margin))
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.window.activeFocusItem
            for (let up = item; up; up = up.parent) {
                if (up === flick.contentItem) {
                    root.reveal(item)
                    return
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: Theme.surface1
            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Settings"
                color: Theme.textPrimary
                font.pixelSize: 15
                font.bold: true
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        Flickable {
            id: flick
            objectName: "settings.scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: cards.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            Column {
                id: cards
                x: 20
                y: 20
                width: Math.min(720, flick.width - 40)
                spacing: 16

                SettingsCard {
                    objectName: "settings.developerTools.section"
                    SettingRow {
                        symbol: "wrench.and.screwdriver"
                        title: "Developer tools"
                        description: "Show the developer debug panel and related diagnostics."
                        SettingsSwitch {
                            objectName: "settings.developerTools.toggle"
                            accessibleName: "Developer tools"
                            focus: true
                            value: root.viewModel.developerToolsEnabled
                            onPicked: on => root.viewModel.developerToolsEnabled = on
                        }
                    }
                }

                SettingsCard {
                    objectName: "settings.guiControlSidebar.section"
                    SettingRow {
                        symbol: "sidebar.right"
                        title: "Quenlark operator"
                        description: "Work in progress: let an agent control the Quenlark UI itself for you."
                        SettingsSwitch {
                            objectName: "settings.guiControlSidebar.toggle"
                            accessibleName: "Quenlark operator"
                            value: root.viewModel.guiControlSidebarEnabled
                            onPicked: on => root.viewModel.guiControlSidebarEnabled = on
                        }
                    }
                }

                SettingsCard {
                    objectName: "settings.externalAgentUnsafeFlags.section"
                    SettingRow {
                        symbol: "exclamationmark.triangle"
                        symbolColor: Theme.warning
                        title: "External agent unsafe flags"
                        description: "Opt in to append --dangerously-skip-permissions / --yolo when launching external agent CLIs (Claude, Codex, Gemini, Kimi)."
                        SettingsSwitch {
                            objectName: "settings.externalAgentUnsafeFlags.toggle"
                            accessibleName: "External agent unsafe flags"
                            value: root.viewModel.externalAgentUnsafeFlagsEnabled
                            onPicked: on => root.viewModel.externalAgentUnsafeFlagsEnabled = on
                        }
                    }
                }

                SettingsCard {
                    objectName: "settings.browserSearchEngine.section"
                    SettingRow {
                        symbol: "magnifyingglass"
                        title: "Browser search engine"
                        description: "Choose the search fallback used by browser surfaces when the address is plain text."
                        SettingsPicker {
                            objectName: "settings.browserSearchEngine.picker"
                            accessibleName: "Search engine"
                            width: 140
                            model: root.viewModel.searchEngineLabels
                            selectedIndex: root.viewModel.searchEngineIndex
                            onPicked: index => root.viewModel.searchEngineIndex = index
                        }
                    }
                }

                SettingsCard {
                    objectName: "settings.defaultShell.section"
                    SettingRow {
                        symbol: "terminal"
                        title: "Default shell"
                        description: "Choose the shell used for new terminal sessions."
                        SettingsPicker {
                            objectName: "settings.defaultShell.picker"
                            accessibleName: "Default shell"
                            width: 220
                            model: root.viewModel.shellChoices
                            textRole: "label"
                            valueRole: "value"
                            selectedIndex: root.viewModel.shellIndex
                            onPicked: index => root.viewModel.shellIndex = index
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    StatusRow {
                        objectName: "settings.defaultShell.status"
                        readonly property bool found: root.viewModel.effectiveShellPath !== ""
                        badge: found ? "Active" : "Unavailable"
                        badgeColor: found ? Theme.success : Theme.warning
                        text: found ? root.viewModel.effectiveShellPath : "No executable shell found."
                        monospaced: found
                        refreshName: "settings.defaultShell.refresh"
                        onRefresh: root.viewModel.refreshShellCandidates()
                    }
                    RowLayout {
                        width: parent.width
                        spacing: 10
                        TextField {
                            id: customPath
                            objectName: "settings.defaultShell.customPath"
                            Layout.fillWidth: true
                            implicitHeight: 26
                            placeholderText: "Custom shell path"
                            placeholderTextColor: Theme.textTertiary
                            color: Theme.textPrimary
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 11
                            text: root.viewModel.customShellPath
                            onTextEdited: root.viewModel.customShellPath = text
                            onAccepted: root.viewModel.useCustomShellPath()
                            background: Rectangle {
                                radius: 5
                                color: Theme.inputBackground
                                border.width: 1
                                border.color: customPath.activeFocus ? Theme.accent : Theme.pillBorder
                            }
                        }
                        Shared.LinkButton {
                            objectName: "settings.defaultShell.useCustom"
                            text: "Use"
                            weight: Font.DemiBold
                            padding: 2
                            enabled: root.viewModel.customShellPathUsable
                            onClicked: root.viewModel.useCustomShellPath()
                        }
                    }
                    // Why "Use" is off for the path typed.
                    Text {
                        objectName: "settings.defaultShell.customPathProblem"
                        width: parent.width
                        visible: text !== ""
                        text: root.viewModel.customShellPathProblem
                        color: Theme.warning
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }

                SettingsCard {
                    objectName: "settings.neovim.section"
                    SettingRow {
                        symbol: "terminal"
                        title: "Vim mode"
                        description: "Open files in Neovim instead of the built-in editor."
                        SettingsSwitch {
                            objectName: "settings.neovim.toggle"
                            accessibleName: "Vim mode"
                            enabled: root.viewModel.neovimPath !== ""
                            value: root.viewModel.vimModeEnabled
                            onPicked: on => root.viewModel.vimModeEnabled = on
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    StatusRow {
                        objectName: "settings.neovim.status"
                        readonly property bool found: root.viewModel.neovimPath !== ""
                        badge: !root.viewModel.neovimChecked ? "" : found ? "Detected" : "Not detected"
                        badgeColor: found ? Theme.success : Theme.warning
                        text: !root.viewModel.neovimChecked ? "Looking for nvim\u2026"
                              : found ? root.viewModel.neovimPath : "Install nvim or add it to PATH."
                        monospaced: found
                        refreshName: "settings.neovim.refresh"
                        onRefresh: root.viewModel.refreshNeovimPath()
                    }
                }

                SettingsCard {
                    id: shortcutCard
                    objectName: "settings.shortcuts.section"
                    SettingRow {
                        symbol: "keyboard"
                        title: "Keyboard shortcuts"
                        description: "Rebind app shortcuts or manage them in settings.json."
                        Shared.LinkButton {
                            objectName: "settings.shortcuts.openSettingsFile"
                            text: "Open settings.json"
                            weight: Font.Medium
                            padding: 2
                            onClicked: root.shortcuts.openSettingsFile()
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        Column {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                text: "Shortcut footer"
                                color: Theme.textPrimary
                                font.pixelSize: 12
                                font.weight: Font.Medium
                            }
                            Text {
                                width: parent.width
                                text: "Show a compact shortcut cheat sheet at the bottom of the app."
                                color: Theme.textSecondary
                                font.pixelSize: 10
                                wrapMode: Text.Wrap
                            }
                        }
                        Item { Layout.minimumWidth: 16; Layout.preferredWidth: 16 }
                        SettingsSwitch {
                            objectName: "settings.shortcuts.footer.toggle"
                            accessibleName: "Shortcut footer"
                            value: root.viewModel.shortcutCheatSheetFooterEnabled
                            onPicked: on => root.viewModel.shortcutCheatSheetFooterEnabled = on
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                    Column {
                        objectName: "settings.shortcuts.list"
                        width: parent.width
                        spacing: 0
                        Repeater {
                            id: shortcutRows
                            model: root.shortcuts
                            delegate: ShortcutSettingsRow {
                                card: root.shortcuts
                                onWalk: toIndex => {
                                    const target = shortcutRows.itemAt(Math.max(0, Math.min(shortcutRows.count - 1, toIndex)))
                                    if (target)
                                        target.forceActiveFocus()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
