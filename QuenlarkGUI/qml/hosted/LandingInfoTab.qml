import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Hosted

// The Info tab of the selected landing: its title, description and fields.
ColumnLayout {
    id: tab
    required property LandingsViewModel viewModel
    readonly property var landing: viewModel.selectedLanding

    objectName: "landings.info"
    spacing: 12
    Item { Layout.preferredHeight: 8 }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: tab.landing.title ?? ""
        color: Theme.textPrimary
        font.pixelSize: 16
        font.bold: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: (tab.landing.description ?? "") !== ""
        text: tab.landing.description ?? ""
        color: Theme.textSecondary
        font.pixelSize: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Rectangle { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; height: 1; color: Theme.border }
    Column {
        Layout.leftMargin: 20
        spacing: 6
        Repeater {
            model: tab.landing.fields ?? []
            Row {
                required property var modelData
                objectName: "landings.info." + modelData.label.toLowerCase()
                spacing: 8
                Text { width: 70; text: parent.modelData.label; color: Theme.textTertiary; font.pixelSize: 11 }
                Text {
                    text: parent.modelData.value
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
            }
        }
    }
    Item { Layout.preferredHeight: 8 }
}
