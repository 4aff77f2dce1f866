import QtQuick
import Quenlark.Palette
import Quenlark.Theme

// The home destination: the window's palette shown inline, on the base
// background, 88 points below the top and 24 above the bottom.
Rectangle {
    id: root
    color: Theme.surface1

    required property CommandPaletteViewModel viewModel

    Component {
        id: symbolIcon
        SymbolIcon {
            // The Loader that shows it: each use declares its own name and tint.
            readonly property var holder: parent
            anchors.fill: parent
            name: holder ? holder.name : ""
            color: holder ? holder.tint : "white"
        }
    }

    CommandPaletteView {
        anchors.fill: parent
        clip: true
        anchors.topMargin: 88
        anchors.bottomMargin: 24
        palette: root.viewModel
        symbolComponent: symbolIcon
    }
}
