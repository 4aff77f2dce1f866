import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A pop-up picker of the settings screen: shows `selectedIndex` (-1 for no
// selection), reports the user's choice with `picked` and keeps following
// `selectedIndex` after it; the label serves accessibility.
ComboBox {
    id: control
    property string accessibleName
    property int selectedIndex: -1
    signal picked(int index)
    currentIndex: selectedIndex
    onActivated: index => {
        picked(index)
        currentIndex = Qt.binding(() => control.selectedIndex)
    }
    implicitHeight: 26
    font.pixelSize: 12
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    contentItem: Text {
        leftPadding: 8
        text: control.currentIndex < 0 ? "" : control.displayText
        color: Theme.textPrimary
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
    }
    background: Rectangle {
        radius: 5
        color: Theme.inputBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.accent : Theme.pillBorder
    }
}
