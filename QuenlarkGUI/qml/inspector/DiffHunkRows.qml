import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// One hunk of a file card: its header band, then one row per line with the
// old and new line numbers, the marker and the text in the kind's colours.
Column {
    id: hunkView

    required property var hunk

    width: parent ? parent.width : implicitWidth

    Rectangle {
        width: parent.width
        height: headerText.implicitHeight + 4
        color: Theme.diffHunkBackground

        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: 68
                horizontalAlignment: Text.AlignHCenter
                text: "···"
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
                color: Theme.diffLineNumber
            }
            Text {
                id: headerText
                leftPadding: 4
                text: hunkView.hunk.header
                textFormat: Text.PlainText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                color: Theme.diffHunkText
            }
        }
    }

    Repeater {
        model: hunkView.hunk.lines

        delegate: Rectangle {
            id: lineRow
            required property var modelData
            readonly property color textColor: modelData.kind === "addition" ? Theme.diffAddedText
                                             : modelData.kind === "deletion" ? Theme.diffRemovedText
                                             : Qt.rgba(1, 1, 1, 0.88 * 0.78)
            width: hunkView.width
            height: lineText.implicitHeight + 2
            color: modelData.kind === "addition" ? Theme.diffAddedBackground
                 : modelData.kind === "deletion" ? Theme.diffRemovedBackground : "transparent"
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.label

            Row {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: 32
                    horizontalAlignment: Text.AlignRight
                    text: lineRow.modelData.oldNumber
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    color: Theme.diffLineNumber
                }
                Text {
                    width: 32
                    horizontalAlignment: Text.AlignRight
                    text: lineRow.modelData.newNumber
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    color: Theme.diffLineNumber
                }
                Text {
                    width: 14
                    horizontalAlignment: Text.AlignHCenter
                    text: lineRow.modelData.marker
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.bold: true
                    color: lineRow.textColor
                }
                Text {
                    id: lineText
                    leftPadding: 2
                    width: lineRow.width - 8 - 32 - 32 - 14 - 8
                    clip: true
                    text: lineRow.modelData.text
                    textFormat: Text.PlainText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    color: lineRow.textColor
                }
            }
        }
    }
}
