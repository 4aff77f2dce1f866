import QtQuick
import Quenlark.Theme

// A fenced code segment of a transcript block: its language band, then the
// code unwrapped in a sideways scroll area, limited to the block's line count
// until the block is expanded.
Rectangle {
    id: codeSegment

    required property TranscriptBlockCard block
    required property var segment

    objectName: "logs.block.code"
    implicitHeight: codeColumn.implicitHeight
    color: Theme.surface1
    radius: 6
    border.width: 1
    border.color: Theme.border
    clip: true

    Column {
        id: codeColumn
        width: parent.width

        Rectangle {
            visible: (codeSegment.segment.language || "").length > 0
            width: parent.width
            height: visible ? language.implicitHeight + 10 : 0
            color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.75)
            Text {
                id: language
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: (codeSegment.segment.language || "").toUpperCase()
                textFormat: Text.PlainText
                font.family: Theme.monospaceFamily
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: Theme.textTertiary
            }
        }

        Flickable {
            width: parent.width
            height: code.implicitHeight + 16
            contentWidth: code.implicitWidth + 16
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ClampedText {
                id: code
                x: 8
                y: 8
                text: codeSegment.segment.text || " "
                lineLimit: codeSegment.block.isExpanded ? 0 : codeSegment.block.lineLimit
                animated: codeSegment.block.animatingExpansion
                width: implicitWidth
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                color: Theme.textPrimary
                wrapMode: TextEdit.NoWrap
            }
        }
    }
}
