pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// One file card of a node's diff: a header band that opens and closes it
// (status badge, path, rename origin, binary badge, +/- counts) and, while
// open, the file's notes and either its binary note or its hunks, capped for
// very long files behind "Expand remaining".
Rectangle {
    id: cardView

    required property var card
    readonly property string suffix: card.accessibilitySuffix
    readonly property color statusColor: card.status === "A" ? Theme.diffAddedText
                                       : card.status === "M" ? Theme.diffHunkText
                                       : card.status === "D" ? Theme.diffRemovedText
                                       : card.status === "R" ? Theme.warning : Theme.textTertiary

    objectName: "diffFile.section." + suffix
    implicitHeight: column.implicitHeight
    color: Theme.surface1
    radius: 8
    border.width: 1
    border.color: Theme.border
    clip: true

    Column {
        id: column
        width: parent.width

        Rectangle {
            width: parent.width
            height: 34
            color: Theme.diffHeaderBackground
            radius: 8

            Row {
                id: counts
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Text {
                    objectName: "diffFile.binaryBadge." + cardView.suffix
                    visible: cardView.card.isBinary
                    text: "Binary"
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.warning
                }
                Text {
                    visible: cardView.card.additionCount > 0
                    text: "+" + cardView.card.additionCount
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.diffAddedText
                }
                Text {
                    visible: cardView.card.deletionCount > 0
                    text: "-" + cardView.card.deletionCount
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.diffRemovedText
                }
            }

            Row {
                id: toggle
                objectName: "diffFile.toggle." + cardView.suffix
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: counts.x - 18
                spacing: 8
                Accessible.role: Accessible.Button
                Accessible.name: cardView.card.path

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: cardView.card.expanded ? "chevron.down" : "chevron.right"
                    color: Theme.textTertiary
                    width: 10
                    height: 10
                }
                Rectangle {
                    objectName: "diffFile.status." + cardView.suffix
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 4
                    color: Qt.rgba(cardView.statusColor.r, cardView.statusColor.g, cardView.statusColor.b, 0.16)
                    Text {
                        anchors.centerIn: parent
                        text: cardView.card.status
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 9
                        font.bold: true
                        color: cardView.statusColor
                    }
                }
                Text {
                    id: pathText
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real room: toggle.width - 10 - 18 - 16 - (origin.visible ? origin.width + 8 : 0)
                    width: Math.max(0, Math.min(implicitWidth, room))
                    text: cardView.card.path
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.diffHeaderText
                }
                Text {
                    id: origin
                    anchors.verticalCenter: parent.verticalCenter
                    visible: cardView.card.showsRenameOrigin
                    width: Math.min(implicitWidth, toggle.width / 3)
                    text: "(from " + cardView.card.oldPath + ")"
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    color: Theme.textTertiary
                }
            }
            TapHandler {
                onTapped: cardView.card.expanded = !cardView.card.expanded
            }
        }

        // The open card's body, made only while it is open (a repeater of
        // one: Qt 6.4's Loader makes no component bound to this file).
        Repeater {
            model: cardView.card.expanded ? 1 : 0
            delegate: Column {
                width: parent ? parent.width : 0
                spacing: 8
                bottomPadding: 8

                Text {
                    visible: cardView.card.status === "D" || cardView.card.status === "A"
                    x: 10
                    topPadding: 6
                    text: cardView.card.status === "D" ? "File deleted" : "New file"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: cardView.card.status === "D" ? Theme.diffRemovedText : Theme.diffAddedText
                }
                Text {
                    visible: cardView.card.partialParse
                    x: 10
                    text: "Partial parse: some hunks could not be rendered."
                    font.pixelSize: 11
                    color: Theme.warning
                }
                Column {
                    visible: cardView.card.modeChanges.length > 0
                    x: 10
                    spacing: 2
                    Repeater {
                        model: cardView.card.modeChanges
                        Text {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 10
                            color: Theme.textTertiary
                        }
                    }
                }
                Row {
                    visible: cardView.card.isBinary
                    x: 10
                    spacing: 8
                    SymbolIcon {
                        name: "doc.fill"
                        color: Theme.warning
                        width: 11
                        height: 11
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: cardView.card.binaryNote
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Theme.textSecondary
                    }
                }
                Repeater {
                    model: cardView.card.isBinary ? [] : cardView.card.hunks
                    DiffHunkRows {
                        required property var modelData
                        hunk: modelData
                        width: cardView.width
                    }
                }
                Text {
                    objectName: "diffFile.expandRemaining." + cardView.suffix
                    visible: cardView.card.hiddenLineCount > 0
                    x: 10
                    text: "Expand remaining " + cardView.card.hiddenLineCount + " lines"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler {
                        onTapped: cardView.card.showRemainingLines = true
                    }
                }
            }
        }
    }
}
