import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// A status pill: a dot, green when lit, and its label.
Rectangle {
    id: pill
    property string label
    property bool lit: false
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22
    radius: 6
    color: Theme.inputBackground

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            objectName: "dot"
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6
            radius: 3
            color: pill.lit ? Theme.success : Theme.textTertiary
        }
        Text {
            text: pill.label
            color: Theme.textSecondary
            font.pixelSize: 10
            font.weight: Font.Medium
            maximumLineCount: 1
        }
    }
}
