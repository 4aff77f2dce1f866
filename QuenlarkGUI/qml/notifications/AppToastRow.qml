import QtQuick
import Quenlark.Theme

// One toast: the level's symbol, the title (two lines at most), the message
// (three lines at most, absent when empty) and a close button. Plain text only.
Item {
    id: row
    objectName: "notifications.toast." + toastKey

    property string toastKey
    property string titleText
    property string messageText
    property string symbolName
    property color accentColor: Theme.info
    property Component symbolComponent: null
    signal dismiss

    readonly property int maxWidth: 420
    // What is left for the texts: paddings, the symbol, the close button and spacings.
    readonly property int textWidthLimit: maxWidth - 24 - 14 - 8 - 18 - 30
    width: Math.min(maxWidth, content.implicitWidth + 24)
    height: content.implicitHeight + 20

    Rectangle {
        // Shadow: black at 0.25, two points down.
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.25)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.98)
        border.width: 1
        border.color: Qt.rgba(row.accentColor.r, row.accentColor.g, row.accentColor.b, 0.45)
    }

    Row {
        id: content
        x: 12
        y: 10
        spacing: 10

        Loader {
            property string name: row.symbolName
            property color tint: row.accentColor
            y: 1
            width: 14
            height: 14
            sourceComponent: row.symbolComponent
        }

        Column {
            spacing: 4

            Text {
                width: Math.min(implicitWidth, row.textWidthLimit)
                text: row.titleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.88)
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                visible: row.messageText !== ""
                width: Math.min(implicitWidth, row.textWidthLimit)
                text: row.messageText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 11
            }
        }

        Item {
            width: 8
            height: 1
        }

        Item {
            objectName: "notifications.dismiss." + row.toastKey
            width: 18
            height: 18
            Loader {
                property string name: "xmark"
                property color tint: Qt.rgba(1, 1, 1, 0.45)
                anchors.centerIn: parent
                width: 11
                height: 11
                sourceComponent: row.symbolComponent
            }
            Text {
                // Without a symbol renderer the close button still reads as one.
                anchors.centerIn: parent
                visible: row.symbolComponent === null
                text: "×"
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 13
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.dismiss()
            }
        }
    }
}
