import QtQuick

// Selectable plain text shown up to `lineLimit` lines (0: all of them).
Item {
    id: box

    property alias text: field.text
    property alias font: field.font
    property alias color: field.color
    property alias wrapMode: field.wrapMode
    property int lineLimit: 0

    readonly property bool limited: lineLimit > 0 && field.lineCount > lineLimit

    implicitWidth: field.implicitWidth
    implicitHeight: limited ? Math.ceil(lineLimit * fontMetrics.lineSpacing) : field.contentHeight
    clip: limited

    TextEdit {
        id: field
        width: box.width
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
    }

    FontMetrics {
        id: fontMetrics
        font: field.font
    }
}
