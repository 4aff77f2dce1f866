import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The strip over a node that has left the running tree: the sentence with
// the frame it left at, and Clear, which clears the selection.
Rectangle {
    id: banner

    property bool isVisible: false
    property string text: ""
    signal cleared()

    objectName: "inspector.ghost.banner"
    visible: isVisible
    implicitHeight: isVisible ? row.implicitHeight + 16 : 0
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.4)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        SymbolIcon {
            name: "eye.slash"
            color: Theme.warning
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
        }
        Text {
            text: banner.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.warning
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            id: clear
            objectName: "inspector.ghost.clear"
            text: "Clear"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.warning
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: banner.cleared()
            activeFocusOnTab: true
            Keys.onReturnPressed: banner.cleared()
            Keys.onSpacePressed: banner.cleared()
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: banner.cleared()
            }
        }
    }
}
