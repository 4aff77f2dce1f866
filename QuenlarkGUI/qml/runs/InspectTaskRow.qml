import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// One task of the inspection screen (list and DAG): state icon, title and meta
// line, state badge, chat and inspect buttons; a connector in the DAG. A tap
// selects the row, a tap on the selected row opens the node sheet.
Rectangle {
    id: row
    required property var viewModel
    required property int index
    required property string nodeId
    required property string title
    required property string metaLine
    required property string stateText
    required property string symbol
    required property string stateColor
    required property string slug
    required property bool selected
    required property string connector
    property bool showConnector: false

    implicitHeight: content.implicitHeight + 18
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Theme.border

    // Behind the row's border.
    Shared.SidebarRowBackground {
        anchors.fill: parent
        z: -1
        cornerRadius: 8
        isSelected: row.selected
        defaultFill: Theme.surface2
    }
    TapHandler { onTapped: row.viewModel.selectTask(row.index) }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        Text {
            visible: row.showConnector
            Layout.preferredWidth: 22
            text: row.connector
            color: Theme.textTertiary
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
        }
        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            SymbolIcon {
                anchors.centerIn: parent
                width: 11; height: 11
                name: row.symbol
                color: Theme[row.stateColor]
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: row.title
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: row.metaLine
                color: Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        Text {
            Layout.leftMargin: 8
            text: row.stateText
            color: Theme[row.stateColor]
            font.pixelSize: 9
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Shared.IconButton {
            objectName: "runinspect.nodeChat." + row.slug
            side: 24
            symbol: "message"
            tintName: "accent"
            fill: Theme.inputBackground
            borderColor: Theme.border
            onClicked: row.viewModel.openLiveChat(row.nodeId)
        }
        Shared.Button {
            objectName: "runinspect.nodeInspect." + row.slug
            symbol: "sidebar.right"
            title: "Inspect"
            tintName: "textSecondary"
            chipHeight: 24
            symbolSize: 9
            titleSize: 10
            fillOpacity: 0
            borderOpacity: 0
            background: Rectangle {
                radius: 6
                color: Theme.inputBackground
                border.width: 1
                border.color: Theme.border
            }
            onClicked: row.viewModel.inspectTask(row.index)
        }
    }
}
