import QtQuick

// A sidebar row pressed by a click: what a row shows lies in its padded area.
// The rows and titles of the sidebar take their texts' heights rounded up, as
// a layout would.
Item {
    id: rowButton
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0
    property real contentHeight: 0
    // The padded area's width.
    readonly property real availableWidth: width - leftPadding - rightPadding
    signal clicked
    signal menuAsked
    implicitHeight: contentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.onPressAction: clicked()
    Keys.onMenuPressed: menuAsked()
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                rowButton.menuAsked()
            else
                rowButton.clicked()
        }
    }
}
