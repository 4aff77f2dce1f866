import QtQuick
import Quenlark.Theme

// One small text of a summary row's detail line; hidden when empty.
Text {
    property bool mono: false
    property bool caps: false
    property color tint: Theme.textTertiary

    visible: text !== ""
    color: tint
    font.family: mono ? Theme.monospaceFamily : Qt.application.font.family // qmllint disable type
    font.pixelSize: caps ? 9 : 10
    font.bold: caps
    elide: Text.ElideRight
    textFormat: Text.PlainText
}
