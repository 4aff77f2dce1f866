import QtQuick
import Quenlark.Theme

// A prose segment of a transcript block, in the block's body style, limited
// to the block's line count until the block is expanded.
ClampedText {
    required property TranscriptBlockCard block
    required property var segment

    text: segment.text
    lineLimit: block.isExpanded ? 0 : block.lineLimit
    animated: block.animatingExpansion
    font.pixelSize: block.bodySize
    font.family: block.bodyMono ? Theme.monospaceFamily : Qt.application.font.family // qmllint disable type
    color: block.bodyColor
    wrapMode: TextEdit.Wrap
}
