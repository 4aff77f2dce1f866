import QtQuick
import Quenlark.Theme

// A label/value row of a detail pane: the label in an 80-wide column, the
// value in monospace, selectable and wrapped. The approvals and memory
// screens share it.
Item {
    id: detailRow
    property string label
    property string value

    implicitWidth: 80 + 8 + valueText.implicitWidth
    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)

    Text {
        id: labelText
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        text: detailRow.label
        color: Theme.textTertiary
        font.pixelSize: 11
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    TextEdit {
        id: valueText
        anchors.verticalCenter: parent.verticalCenter
        x: 88
        width: Math.max(0, detailRow.width - x)
        text: detailRow.value
        color: Theme.textPrimary
        font.pixelSize: 11
        font.family: Theme.monospaceFamily
        readOnly: true
        selectByMouse: true
        selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        activeFocusOnPress: false
    }
}
