import QtQuick
import Quenlark.Theme

// One fact of a run: a label and a monospaced value on a bordered chip.
Rectangle {
    id: fact
    property string label
    property string value

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22
    radius: 6
    color: Theme.inputBackground
    border.width: 1
    border.color: Theme.border

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            text: fact.label
            color: Theme.textTertiary
            font.pixelSize: 10
            font.weight: Font.Medium
        }
        Text {
            text: fact.value
            color: Theme.textSecondary
            font.family: Theme.monospaceFamily
            font.pixelSize: 10
            textFormat: Text.PlainText
        }
    }
}
