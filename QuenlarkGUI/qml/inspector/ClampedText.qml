import QtQuick

// Selectable plain text shown up to `lineLimit` lines (0: all of them).
// While `animated` holds, a change of the height it shows (a new limit) grows
// or shrinks over 0.15 s, ease-in-out; any other change shows at once.
Item {
    id: box

    property alias text: field.text
    property alias font: field.font
    property alias color: field.color
    property alias wrapMode: field.wrapMode
    property int lineLimit: 0
    property bool animated: false

    readonly property bool limited: lineLimit > 0 && field.lineCount > lineLimit

    implicitWidth: field.implicitWidth
    implicitHeight: limited ? Math.ceil(lineLimit * fontMetrics.lineSpacing) : field.contentHeight
    // Also while growing towards the whole text.
    clip: limited || height + 0.5 < field.contentHeight

    Behavior on implicitHeight {
        enabled: box.animated
        NumberAnimation {
            duration: 150
            easing.type: Easing.InOutQuad
        }
    }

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
