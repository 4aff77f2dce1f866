pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// One card of the scores metrics tab: its title, label-and-value rows, an
// optional note and an optional period table (label column first, the number
// columns at fixed widths).
Rectangle {
    id: metricsCard
    property var card: ({})

    objectName: card.objectName || ""
    implicitHeight: column.implicitHeight + 28
    radius: 8
    color: Theme.surface2
    border.color: Theme.border
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        Text {
            text: metricsCard.card.title || ""
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Repeater {
            model: metricsCard.card.rows || []
            delegate: RowLayout {
                id: metricRow
                required property var modelData
                Layout.fillWidth: true
                Text { text: metricRow.modelData.label; color: Theme.textTertiary; font.pixelSize: 10 }
                Item { Layout.fillWidth: true }
                Text {
                    text: metricRow.modelData.value
                    color: Theme.textPrimary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: metricsCard.card.note || ""
            color: Theme.textTertiary
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            visible: (metricsCard.card.periods || []).length > 0
            height: 1
            color: Theme.border
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            visible: (metricsCard.card.periods || []).length > 0
            spacing: 0
            Repeater {
                model: metricsCard.card.headers || []
                delegate: Text {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: modelData.width === 0
                    Layout.preferredWidth: modelData.width === 0 ? -1 : modelData.width
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    text: modelData.text
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }
        }
        Repeater {
            model: metricsCard.card.periods || []
            delegate: RowLayout {
                id: periodRow
                required property var modelData
                Layout.fillWidth: true
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                spacing: 0
                Repeater {
                    model: periodRow.modelData
                    delegate: Text {
                        required property string modelData
                        required property int index
                        readonly property int fixedWidth: metricsCard.card.headers[index].width
                        Layout.fillWidth: fixedWidth === 0
                        Layout.preferredWidth: fixedWidth === 0 ? -1 : fixedWidth
                        horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                }
            }
        }
    }
}
