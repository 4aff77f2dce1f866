import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme

// A labelled one-line monospaced field of the create form.
ColumnLayout {
    id: group
    property string label
    property alias placeholder: field.placeholderText
    property alias text: field.text
    property alias fieldObjectName: field.objectName
    property alias field: field
    signal edited(string text)
    signal submitted
    spacing: 4
    Text {
        text: group.label
        color: Theme.textSecondary
        font.pixelSize: 10
        font.weight: Font.Medium
    }
    Controls.TextField {
        id: field
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        leftPadding: 10
        rightPadding: 10
        color: Theme.textPrimary
        placeholderTextColor: Theme.textTertiary
        font.pixelSize: 12
        font.family: Theme.monospaceFamily
        selectByMouse: true
        onTextEdited: group.edited(text)
        // The field takes Return itself: a TextField passes it on after
        // `accepted`, and the list behind the form would act on it too.
        Keys.onReturnPressed: group.submitted()
        Keys.onEnterPressed: group.submitted()
        background: Rectangle {
            radius: 6
            color: Theme.inputBackground
            border.width: 1
            border.color: field.activeFocus ? Qt.rgba(76 / 255, 141 / 255, 1, 0.5) : Theme.border
        }
    }
}
