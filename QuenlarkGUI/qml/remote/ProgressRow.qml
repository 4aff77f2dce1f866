import QtQuick
import Quenlark.Theme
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
        Item {
            objectName: "auth.signin.progress"
            implicitWidth: 18
            implicitHeight: 18
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.text
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(1, 1, 1, 0.18)
            }
            Rectangle {
                width: 6
                height: 6
                radius: 3
                color: Theme.accent
                x: parent.width / 2 - 3
                y: -1
            }
            RotationAnimation on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: root.visible
            }
        }
        Label {
            text: root.text
            color: Qt.rgba(1, 1, 1, 0.60)
            font.pixelSize: 13
        }
    }
}
