import QtQuick
import Quenlark.Theme

// Read-only plain text that can be selected and copied, cut after
// `maxLines` lines (0: no limit).
TextEdit {
    id: edit
    property int maxLines: 0
    property bool mono: true
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.textPrimary
    font.family: mono ? Theme.monospaceFamily : ""
    font.pixelSize: 11
    selectionColor: Theme.rowSelected
    clip: maxLines > 0
    readonly property real lineHeight: fontMetrics.lineSpacing
    height: maxLines > 0 ? Math.min(implicitHeight, Math.ceil(lineHeight * maxLines) + 1) : implicitHeight
    FontMetrics {
        id: fontMetrics
        font: edit.font
    }
}
