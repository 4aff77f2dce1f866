import QtQuick
import QtQuick.Controls
import Quenlark.Commands
import Quenlark.Theme

// A button that shows a binding and, clicked (or Return/Space while it has
// the focus), records the next key press as the new binding: "Press
// shortcut…" while recording; Escape cancels. The recording itself, the
// refusal beep and the process-wide count are the recorder's.
Button {
    id: root

    property alias shortcutJson: recorder.shortcutJson
    property alias numbered: recorder.numbered
    property alias allowsModifierlessShortcut: recorder.allowsModifierlessShortcut
    readonly property alias recording: recorder.recording
    readonly property alias recorder: recorder
    signal shortcutRecorded(string shortcutJson)

    implicitWidth: 150
    implicitHeight: 24
    focusPolicy: Qt.StrongFocus
    text: recorder.title
    Accessible.name: recorder.title
    Accessible.description: qsTr("Shortcut recorder")

    KeyboardShortcutRecorder {
        id: recorder
        window: root.Window.window
        onShortcutRecorded: json => root.shortcutRecorded(json)
    }

    onClicked: recorder.clicked()
    Keys.onReturnPressed: recorder.clicked()
    Keys.onEnterPressed: recorder.clicked()
    onEnabledChanged: if (!enabled) recorder.stopRecording()

    contentItem: Text {
        text: root.text
        font.pixelSize: 11
        font.weight: Font.Medium
        font.family: root.recording ? "" : Theme.monospaceFamily
        color: !root.enabled ? Theme.textTertiary : root.recording ? Theme.accent : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 5
        color: root.recording ? Theme.pillActive : root.down ? Theme.pillBorder : Theme.pillFill
        border.width: 1
        border.color: root.recording || root.activeFocus ? Theme.accent : Theme.pillBorder
    }
}
