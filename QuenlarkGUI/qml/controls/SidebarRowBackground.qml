import QtQuick
import Quenlark.Theme

// The background of a selectable row (the sidebar's and the lists'): the
// selection fill when `isSelected`, else the hover fill while the pointer is
// over the row, else `defaultFill`. Selection wins over hover. A change of
// the hover eases out over 0.15 s; other changes show at once.
Rectangle {
    id: background
    property bool isSelected: false
    property real cornerRadius: 6
    property color defaultFill: "transparent"
    readonly property bool isHovered: hover.hovered
    readonly property color fill: isSelected ? Theme.rowSelected : (isHovered ? Theme.rowHover : defaultFill)

    radius: cornerRadius
    HoverHandler { id: hover }

    // What the fill was last made of, to tell a hover change from the rest.
    property bool paintedSelected: false
    property color paintedDefault: "transparent"
    property bool painted: false
    function paint() {
        const hoverOnly = painted && paintedSelected === isSelected && Qt.colorEqual(paintedDefault, defaultFill)
        paintedSelected = isSelected
        paintedDefault = defaultFill
        painted = true
        fade.stop()
        if (hoverOnly) {
            fade.to = fill
            fade.start()
        } else {
            color = fill
        }
    }
    onFillChanged: paint()
    Component.onCompleted: paint()
    ColorAnimation {
        id: fade
        target: background
        property: "color"
        duration: 150
        easing.type: Easing.OutCubic
    }
}
