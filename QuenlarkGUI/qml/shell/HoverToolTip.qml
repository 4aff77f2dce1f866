import QtQuick
import QtQuick.Controls

// A button's help text, shown over its button while the pointer rests on it.
// Loaded by its address with the first hover, so that the window's first
// screen loads no controls' types.
Item {
    id: holder
    required property Item button
    required property bool shown
    required property string text

    ToolTip {
        parent: holder.button
        text: holder.text
        visible: holder.shown && holder.text !== ""
        delay: 600
    }
}
