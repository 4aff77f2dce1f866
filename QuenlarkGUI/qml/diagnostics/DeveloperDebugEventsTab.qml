pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diagnostics
import Quenlark.Controls as Shared

// The Events tab: level and text filters, poll and clear, then the buffered
// events newest first.
ColumnLayout {
    id: root
    required property DeveloperDebugPanelModel panel
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 8
        DebugLevelPicker {
            objectName: "developerDebug.events.levelFilter"
            Layout.preferredWidth: 110
            value: root.panel.eventLevelFilter
            onPicked: (level) => root.panel.eventLevelFilter = level
        }
        DebugSearchField {
            objectName: "developerDebug.events.search"
            Layout.fillWidth: true
            placeholderText: "Filter events"
            text: root.panel.eventSearchText
            onTextEdited: root.panel.eventSearchText = text
        }
        Shared.IconButton {
            flat: true
            side: 26
            symbolSize: 14
            symbol: "arrow.clockwise"
            helpText: "Force telemetry poll"
            onClicked: root.panel.pollTelemetry()
        }
        Shared.IconButton {
            flat: true
            side: 26
            symbolSize: 14
            objectName: "developerDebug.events.clear"
            symbol: "trash"
            helpText: "Clear local event buffer"
            onClicked: root.panel.clearEventBuffer()
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

    ListView {
        id: list
        objectName: "developerDebug.events.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: count > 0
        clip: true
        spacing: 4
        topMargin: 10
        bottomMargin: 10
        leftMargin: 10
        rightMargin: 10
        model: root.panel.events
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: DeveloperTelemetryEventRow {
            required property var model
            width: list.width - 20
            time: model.time
            source: model.source
            level: model.level
            subsystem: model.subsystem
            name: model.name
            duration: model.duration
            fields: model.fields
        }
    }
    Column {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: list.count === 0
        spacing: 10
        topPadding: Math.max(0, (height - 60) / 2)
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: "waveform.path"
            color: Theme.textTertiary
        }
        Text {
            objectName: "developerDebug.events.empty"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.panel.eventsEmptyText
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }
}
