pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Shell

// The window's hidden shortcut buttons: each 1 by 1 point, nearly invisible
// (fully opaque in UI-test mode), pressable by objectName, with a Shortcut of
// its binding that fires only for keys the key monitor lets through. Plain
// items, spoken as buttons by their title, without a label or background: the
// window builds some thirty of them at start-up and none is ever seen.
Column {
    id: root
    spacing: 0

    property ShortcutButtons buttons: null
    readonly property bool uiTesting: buttons !== null && buttons.uiTesting

    Repeater {
        model: root.buttons ? root.buttons.buttons : []
        delegate: Item {
            id: shortcutButton
            required property var modelData
            readonly property string text: modelData.title
            signal clicked
            objectName: modelData.objectName
            width: 1
            height: 1
            clip: true
            opacity: root.uiTesting ? 1.0 : 0.01
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: root.buttons.press(modelData.objectName)
            TapHandler {
                onTapped: parent.clicked()
            }
            Shortcut {
                sequence: shortcutButton.modelData.sequence
                enabled: shortcutButton.modelData.sequence !== ""
                onActivated: root.buttons.press(shortcutButton.modelData.objectName)
            }
        }
    }
}
