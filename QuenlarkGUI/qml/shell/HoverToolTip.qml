import QtQuick
import QtQuick.Controls

// A button's help text, shown over its button while the pointer
// rests on it. Loaded by its address with the first hover, so that the
// window's first screen loads no controls' types.
ToolTip {
    required property Item button
    required property bool shown
    parent: button
    visible: shown && text !== ""
    delay: 600
}
