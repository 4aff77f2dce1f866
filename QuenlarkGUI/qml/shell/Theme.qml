pragma Singleton
import QtQuick

// The colour theme every view takes its colours from.
QtObject {
    readonly property color screenBackground: "#141826"
    readonly property color windowBackground: "#0C0E16"
    readonly property color sidebarBackground: "#0C0E16"
    readonly property color panelBackground: "#1A2030"
    readonly property color accent: "#4C8DFF"
    readonly property color amber: "#FBBF24"
    readonly property color red: "#F87171"
    readonly property color green: "#34D399"
    readonly property color blue: "#60A5FA"
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.88)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.60)
    readonly property color tertiaryText: Qt.rgba(1, 1, 1, 0.45)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.08)
    readonly property color buttonFill: Qt.rgba(1, 1, 1, 0.06)
}
