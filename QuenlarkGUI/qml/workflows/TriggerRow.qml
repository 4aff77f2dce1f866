import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// One cron trigger: id, status badge and its toggle and delete buttons (a
// progress indicator while busy), pattern, workflow path, next and last run
// times, and its error JSON when it has one.
Rectangle {
    id: row
    required property string triggerId
    required property string pattern
    required property string workflowPath
    required property bool isEnabled
    required property bool busy
    required property string badge
    required property string next
    required property string last
    required property string errorJson
    property bool current: false
    signal toggleRequested
    signal deleteRequested

    objectName: "trigger.row." + triggerId
    implicitHeight: lines.implicitHeight + 28
    radius: 10
    color: Theme.surface2
    border.width: 1
    border.color: current ? Qt.rgba(76 / 255, 141 / 255, 1, 0.6) : Theme.border

    readonly property color badgeColor: badge === "ENABLED" ? Theme.success : Theme.textTertiary

    ColumnLayout {
        id: lines
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: row.triggerId
                color: Theme.textPrimary
                font.pixelSize: 11
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Rectangle {
                implicitWidth: badgeLabel.implicitWidth + 16
                implicitHeight: badgeLabel.implicitHeight + 6
                radius: 5
                color: Qt.rgba(row.badgeColor.r, row.badgeColor.g, row.badgeColor.b, 0.15)
                Text {
                    id: badgeLabel
                    objectName: "trigger.badge." + row.triggerId
                    anchors.centerIn: parent
                    text: row.badge
                    color: row.badgeColor
                    font.pixelSize: 9
                    font.bold: true
                }
            }
            Item {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                visible: row.busy
                Controls.BusyIndicator {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    scale: 0.5
                    running: parent.visible
                }
            }
            Shared.IconButton {
                compact: true
                visible: !row.busy
                objectName: "trigger.toggle." + row.triggerId
                symbol: row.isEnabled ? "pause.fill" : "play.fill"
                tint: row.isEnabled ? Theme.warning : Theme.success
                onClicked: row.toggleRequested()
            }
            Shared.IconButton {
                compact: true
                visible: !row.busy
                objectName: "trigger.delete." + row.triggerId
                symbol: "trash"
                tint: Theme.danger
                onClicked: row.deleteRequested()
            }
        }
        TextEdit {
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: row.pattern
            color: Theme.accent
            font.pixelSize: 11
            font.weight: Font.Medium
            font.family: Theme.monospaceFamily
            textFormat: TextEdit.PlainText
            activeFocusOnPress: false
        }
        TextEdit {
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: row.workflowPath
            color: Theme.textTertiary
            font.pixelSize: 10
            font.family: Theme.monospaceFamily
            textFormat: TextEdit.PlainText
            activeFocusOnPress: false
        }
        RowLayout {
            spacing: 14
            Repeater {
                model: [{ label: "Next", value: row.next }, { label: "Last", value: row.last }]
                RowLayout {
                    id: time
                    required property var modelData
                    spacing: 5
                    Text {
                        text: time.modelData.label
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: time.modelData.value
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        font.family: Theme.monospaceFamily
                    }
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: row.errorJson !== ""
            spacing: 4
            Text {
                text: "Error JSON"
                color: Theme.danger
                font.pixelSize: 10
                font.bold: true
            }
            TextEdit {
                id: errorText
                objectName: "trigger.error." + row.triggerId
                Layout.fillWidth: true
                Layout.maximumHeight: Math.ceil(fontMetrics.lineSpacing * 4)
                clip: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: row.errorJson
                color: Theme.textSecondary
                font.pixelSize: 10
                font.family: Theme.monospaceFamily
                textFormat: TextEdit.PlainText
                activeFocusOnPress: false
                FontMetrics { id: fontMetrics; font: errorText.font }
            }
        }
    }
}
