import QtQuick
import Quenlark.Shell
import Quenlark.Theme

// The sidebar list's header: the local section's title with its new tab
// button, the local folder row while the remote section is shown, and the
// empty state. A file of its own: the sidebar binds its components to its
// file, and Qt 6.4's ListView makes no header of a bound component.
Column {
    id: sections
    // The sidebar whose list this heads.
    readonly property SidebarView view: ListView.view ? ListView.view.parent as SidebarView : null
    readonly property SidebarViewModel sidebar: view ? view.sidebar : null
    // The rows of the list (its model is a plain list model to QML).
    readonly property int rowCount: ListView.view ? ListView.view.count : 0
    width: ListView.view ? ListView.view.width : 0

    // Local section.
    SidebarSectionTitle {
        text: sections.sidebar ? sections.sidebar.localTitle : "Quenlark"
        Item {
            id: newTabPlus
            objectName: "sidebar.newTabPlus"
            readonly property string helpText: sections.sidebar ? sections.sidebar.newTabToolTip : ""
            readonly property bool hovered: plusMouse.containsMouse
            signal clicked
            width: 20
            height: 20
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: helpText
            Accessible.onPressAction: clicked()
            Keys.onSpacePressed: event => { if (!event.isAutoRepeat) clicked() }
            onClicked: sections.sidebar.newTab()
            onHoveredChanged: {
                if (hovered && plusTip.status === Loader.Null)
                    plusTip.setSource("qrc:/qt/qml/Quenlark/Shell/HoverToolTip.qml", {
                        "button": newTabPlus,
                        "shown": Qt.binding(() => newTabPlus.hovered),
                        "text": Qt.binding(() => newTabPlus.helpText)
                    })
            }
            SymbolIcon {
                x: 6
                y: 6
                width: 8
                height: 8
                name: "plus"
                color: Theme.textTertiary
            }
            MouseArea {
                id: plusMouse
                anchors.fill: parent
                hoverEnabled: true
                onPressed: newTabPlus.forceActiveFocus(Qt.MouseFocusReason)
                onClicked: newTabPlus.clicked()
            }
            Loader { id: plusTip }
        }
    }
    // With the remote section shown: a local folder opens as a terminal tab.
    SidebarRowButton {
        objectName: "sidebar.local.openFolder"
        width: sections.width
        visible: sections.sidebar !== null && sections.sidebar.remoteVisible
        leftPadding: 16
        rightPadding: 16
        topPadding: 6
        bottomPadding: 6
        contentHeight: Math.max(10, Math.ceil(openFolderLabel.implicitHeight))
        onClicked: sections.view.openLocalFolderPicker()
        SymbolIcon {
            x: 16
            y: Math.round((parent.height - height) / 2)
            width: 12
            height: 10
            name: "folder.badge.plus"
            color: Theme.accent
        }
        Text {
            id: openFolderLabel
            height: Math.ceil(implicitHeight)
            x: 16 + 12 + 7
            y: Math.round((parent.height - height) / 2)
            width: sections.width - x - 16
            text: "Open local folder\u2026"
            color: Theme.textPrimary
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
    Item {
        width: sections.width
        height: Math.ceil(noWorkspaces.implicitHeight) + 16
        visible: sections.sidebar !== null && sections.rowCount === 0
        Text {
            id: noWorkspaces
            height: Math.ceil(implicitHeight)
            x: 12
            y: 8
            text: "No workspaces yet"
            color: Theme.textTertiary
            font.pixelSize: 11
        }
    }
}
