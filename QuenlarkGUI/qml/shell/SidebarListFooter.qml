import QtQuick
import Quenlark.Shell

// The sidebar list's footer: the remote section (by its address, when first
// shown) and the developer section. A file of its own: the sidebar binds its
// components to its file, and Qt 6.4's ListView makes no footer of a bound
// component.
Column {
    id: footerSections
    // The sidebar whose list this ends.
    readonly property SidebarView view: ListView.view ? ListView.view.parent as SidebarView : null
    readonly property SidebarViewModel sidebar: view ? view.sidebar : null
    width: ListView.view ? ListView.view.width : 0

    // Remote section, by its address when first shown.
    Loader {
        id: remoteSection
        objectName: "sidebar.remote.section"
        width: footerSections.width
        readonly property bool shown: footerSections.sidebar !== null && footerSections.sidebar.remoteVisible
        visible: shown
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (shown && status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Shell/SidebarRemoteSection.qml",
                          { "view": footerSections.view, "sidebar": Qt.binding(() => footerSections.sidebar) })
        }
    }

    // Developer section.
    Column {
        width: footerSections.width
        visible: footerSections.sidebar !== null && footerSections.sidebar.developerVisible
        SidebarSectionTitle { text: "DEVELOPER" }
        SidebarNavRow {
            x: 8
            width: footerSections.width - 16
            symbol: "wrench.and.screwdriver"
            label: "Developer Debug"
            isSelected: footerSections.sidebar !== null && footerSections.sidebar.developerSelected
            onClicked: footerSections.sidebar.toggleDeveloperPanel()
        }
    }
}
