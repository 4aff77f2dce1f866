import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// A label and its selectable value, side by side.
RowLayout {
    id: info
    property string label
    property string value
    spacing: 10
    Text {
        Layout.preferredWidth: 72
        Layout.alignment: Qt.AlignTop
        text: info.label
        color: Theme.textTertiary
        font.pixelSize: 11
    }
    TextEdit {
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        text: info.value
        color: Theme.textPrimary
        font.pixelSize: 11
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
    }
}
