pragma Singleton
import QtQuick

// The one fixed dark palette every view takes its colours from (the same
// values as ThemePalette in C++), and the fonts of the application.
QtObject {
    readonly property color base: "#0C0E16"
    readonly property color surface1: "#141826"
    readonly property color surface2: "#1A2030"
    readonly property color accent: "#4C8DFF"
    readonly property color success: "#34D399"
    readonly property color warning: "#FBBF24"
    readonly property color danger: "#F87171"
    readonly property color info: "#60A5FA"
    readonly property color border: Qt.rgba(1, 1, 1, 0.08)
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.25)
    readonly property color sidebarBackground: base
    readonly property color rowHover: Qt.rgba(1, 1, 1, 0.04)
    readonly property color rowSelected: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)
    readonly property color pillFill: Qt.rgba(1, 1, 1, 0.06)
    readonly property color pillBorder: Qt.rgba(1, 1, 1, 0.10)
    readonly property color pillActive: Qt.rgba(76 / 255, 141 / 255, 1, 0.15)
    readonly property color panelBackground: surface1
    readonly property color bubbleAssistant: Qt.rgba(1, 1, 1, 0.05)
    readonly property color bubbleUser: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)
    readonly property color bubbleSystem: Qt.rgba(1, 1, 1, 0.04)
    readonly property color inputBackground: Qt.rgba(1, 1, 1, 0.06)
    readonly property color textPrimary: Qt.rgba(1, 1, 1, 0.88)
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.60)
    readonly property color textTertiary: Qt.rgba(1, 1, 1, 0.45)
    readonly property color diffAddedBackground: Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.10)
    readonly property color diffAddedText: success
    readonly property color diffRemovedBackground: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.10)
    readonly property color diffRemovedText: danger
    readonly property color diffHunkBackground: Qt.rgba(76 / 255, 141 / 255, 1, 0.08)
    readonly property color diffHunkText: Qt.rgba(76 / 255, 141 / 255, 1, 0.70)
    readonly property color diffLineNumber: Qt.rgba(1, 1, 1, 0.25)
    readonly property color diffHeaderBackground: Qt.rgba(1, 1, 1, 0.06)
    readonly property color diffHeaderText: Qt.rgba(1, 1, 1, 0.80)
    readonly property color syntaxKeyword: "#FF5370"
    readonly property color syntaxString: "#C3E88D"
    readonly property color syntaxFunction: "#82AAFF"
    readonly property color syntaxComment: "#676E95"
    readonly property color syntaxNumber: "#F78C6C"
    readonly property color syntaxType: "#C792EA"
    readonly property color syntaxProperty: "#FFCB6B"
    readonly property color syntaxPunctuation: Qt.rgba(1, 1, 1, 0.50)
    readonly property color syntaxHeading: "#89DDFF"
    // Text and icons on a filled accent or warning background, and selected text.
    readonly property color textOnFill: "#FFFFFF"
    // A menu's destructive item (Close).
    readonly property color menuDanger: "#FF6B6B"
    // The "required" mark beside a form field.
    readonly property color requiredMark: "#FF9500"
    // A sheet's error line.
    readonly property color sheetError: "#FF3B30"
    // The symbol of the locked-out notice.
    readonly property color lockedNotice: "#FB923C"

    readonly property string monospaceFamily: "JetBrains Mono"
}
