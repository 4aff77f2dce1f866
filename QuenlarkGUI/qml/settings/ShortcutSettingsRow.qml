import QtQuick
import QtQuick.Layouts
import Quenlark.Commands
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Controls as Shared

// One action of the shortcut card: its label (and "Managed in settings.json"
// when the file binds it), the recorder showing its binding, and Reset. The
// row takes the keyboard focus: Up and Down walk the rows, Return records.
FocusScope {
    id: row
    required property int index
    required property string actionId
    required property string title
    required property string shortcutJson
    required property bool managedByFile
    required property bool allowsModifierless
    required property bool numbered
    required property bool isLast
    property ShortcutSettingsCardModel card
    readonly property alias recorderButton: recorderButton
    signal walk(int toIndex)

    objectName: "settings.shortcuts." + actionId
    width: parent ? parent.width : 0
    implicitHeight: layout.implicitHeight + 18 + (isLast ? 0 : 1)
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    Keys.onUpPressed: row.walk(index - 1)
    Keys.onDownPressed: row.walk(index + 1)
    Keys.onReturnPressed: if (recorderButton.enabled) recorderButton.recorder.clicked()
    Keys.onEnterPressed: if (recorderButton.enabled) recorderButton.recorder.clicked()

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: -8
        anchors.rightMargin: -8
        radius: 5
        color: Theme.rowSelected
        visible: row.activeFocus
    }

    RowLayout {
        id: layout
        y: 9
        width: parent.width
        spacing: 12
        Column {
            Layout.fillWidth: true
            spacing: 3
            Text {
                width: parent.width
                text: row.title
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Text {
                objectName: "settings.shortcuts.managedByFile." + row.actionId
                visible: row.managedByFile
                text: qsTr("Managed in settings.json")
                color: Theme.textSecondary
                font.pixelSize: 10
            }
        }
        Item { Layout.minimumWidth: 16; Layout.preferredWidth: 16 }
        ShortcutRecorderButton {
            id: recorderButton
            objectName: "settings.shortcuts.recorder." + row.actionId
            Layout.preferredWidth: 150
            Layout.preferredHeight: 24
            shortcutJson: row.shortcutJson
            numbered: row.numbered
            allowsModifierlessShortcut: row.allowsModifierless
            enabled: !row.managedByFile
            onShortcutRecorded: json => row.card.save(row.index, json)
        }
        Shared.LinkButton {
            objectName: "settings.shortcuts.reset." + row.actionId
            text: "Reset"
            weight: Font.Medium
            padding: 2
            enabled: !row.managedByFile
            onClicked: row.card.reset(row.index)
        }
    }

    Rectangle {
        visible: !row.isLast
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
        opacity: 0.6
    }
}
