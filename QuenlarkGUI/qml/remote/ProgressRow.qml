import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A circular progress indicator with its label, centred.
Item {
    id: root
    property string text
    implicitHeight: row.implicitHeight
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        BusyIndicator {
            running: true
            implicitWidth: 22
            implicitHeight: 22
        }
        Label {
            text: root.text
            color: Qt.rgba(1, 1, 1, 0.60)
            font.pixelSize: 13
        }
    }
}
