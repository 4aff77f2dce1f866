import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Data

// The SQL browser's result grid: a header row of the column names over the
// cells, every column 180 wide, even rows tinted. Cells are plain text on one
// line, cut at their end; a cut cell shows its whole value in a tool tip
// while the pointer rests on it. One item draws the header and the cells in sight
// (a new result or a scroll repaints them, no item per cell); the flickable
// over the cells scrolls both ways (Shift with the wheel: sideways) and the
// header follows sideways.
Rectangle {
    id: grid
    property var columns: []
    property int rowCount: 0
    property var tableModel
    readonly property int rowHeight: 27
    readonly property int headerHeight: 27
    readonly property real contentHeightHint: headerHeight + 1 + Math.max(80, rowCount * rowHeight) + 2

    radius: 8
    color: "transparent"
    border.color: Theme.border
    border.width: 1
    clip: true

    SQLResultCells {
        objectName: "sql.cells"
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 2
        model: grid.tableModel
        columns: grid.columns
        contentX: table.contentX
        contentY: grid.rowCount > 0 ? table.contentY : 0
        columnWidth: 180
        rowHeight: grid.rowHeight
        headerHeight: grid.headerHeight
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
        headerFont.family: Theme.monospaceFamily
        headerFont.pixelSize: 11
        headerFont.weight: Font.DemiBold
        textColor: Theme.textPrimary
        headerTextColor: Theme.textSecondary
        headerColor: Qt.rgba(Theme.base.r, Theme.base.g, Theme.base.b, 0.5)
        zebraColor: Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, 0.45)
        dividerColor: Theme.border
    }
    Text {
        objectName: "sql.noRows"
        y: 1 + grid.headerHeight + 1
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
    Flickable {
        id: table
        objectName: "sql.table"
        x: 1
        y: 1 + grid.headerHeight + 1
        width: parent.width - 2
        height: parent.height - 2 - grid.headerHeight - 1
        visible: grid.rowCount > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: grid.columns.length * 180
        contentHeight: grid.rowCount * grid.rowHeight
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
        Controls.ScrollBar.horizontal: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

        // Shift with the wheel scrolls sideways, as on every Linux desktop
        // (a horizontal wheel or touchpad already does).
        WheelHandler {
            orientation: Qt.Vertical
            acceptedModifiers: Qt.ShiftModifier
            onWheel: event => {
                const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                table.contentX = Math.max(0, Math.min(table.contentWidth - table.width, table.contentX - delta))
            }
        }

        HoverHandler { id: hover }
        // The whole text of the cell under the pointer, when the cell cuts it.
        readonly property string hoveredText: {
            if (!hover.hovered || !grid.tableModel)
                return ""
            const row = Math.floor((hover.point.position.y + contentY) / grid.rowHeight)
            const column = Math.floor((hover.point.position.x + contentX) / 180)
            if (row < 0 || row >= grid.rowCount || column < 0 || column >= grid.columns.length)
                return ""
            const value = grid.tableModel.data(grid.tableModel.index(row, column))
            const text = value === undefined || value === null ? "" : String(value)
            return cellMetrics.advanceWidth(text) > 180 - 16 ? text : ""
        }
        FontMetrics {
            id: cellMetrics
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
        }
        Controls.ToolTip {
            objectName: "sql.cellToolTip"
            visible: table.hoveredText !== ""
            delay: 400
            x: hover.point.position.x + 12
            y: hover.point.position.y + 16
            contentItem: Text {
                text: table.hoveredText
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                width: Math.min(implicitWidth, 480)
                color: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
            }
        }
    }
}
