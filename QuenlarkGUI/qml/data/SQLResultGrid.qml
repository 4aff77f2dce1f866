import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// The SQL browser's result grid: a header row of the column names over a
// TableView of the cells, every column 180 wide, even rows tinted. Cells are
// plain text on one line, cut at their end; the view builds only the cells in
// sight and scrolls both ways.
Rectangle {
    id: grid
    property var columns: []
    property int rowCount: 0
    property var tableModel
    readonly property int rowHeight: 27
    readonly property real contentHeightHint: header.height + 1 + Math.max(80, rowCount * rowHeight) + 2

    radius: 8
    color: "transparent"
    border.color: Theme.border
    border.width: 1
    clip: true

    Rectangle {
        id: header
        x: 1
        y: 1
        width: parent.width - 2
        height: 27
        color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.5)
        clip: true
        Row {
            x: -table.contentX
            Repeater {
                model: grid.columns
                delegate: Text {
                    required property string modelData
                    width: 180
                    height: header.height
                    leftPadding: 8
                    rightPadding: 8
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
        }
    }
    Rectangle {
        anchors.top: header.bottom
        x: 1
        width: parent.width - 2
        height: 1
        color: Theme.border
    }
    Text {
        objectName: "sql.noRows"
        anchors.top: header.bottom
        anchors.topMargin: 1
        anchors.left: parent.left
        anchors.right: parent.right
        height: 80
        visible: grid.rowCount === 0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "No rows"
        color: Theme.textTertiary
        font.pixelSize: 11
    }
    TableView {
        id: table
        objectName: "sql.table"
        anchors.top: header.bottom
        anchors.topMargin: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        visible: grid.rowCount > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        model: grid.tableModel
        columnWidthProvider: function () { return 180 }
        rowHeightProvider: function () { return grid.rowHeight }
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
        Controls.ScrollBar.horizontal: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
        delegate: Rectangle {
            required property string display
            required property bool zebra
            implicitWidth: 180
            implicitHeight: grid.rowHeight
            color: zebra ? Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.45) : "transparent"
            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.bottomMargin: 1
                verticalAlignment: Text.AlignVCenter
                text: parent.display
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }
    }
}
