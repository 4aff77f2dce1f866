import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// Shown in place of the live run when the engine no longer knows the run.
Item {
    id: root
    required property var model

    objectName: "liveRun.runNotFound"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            name: "exclamationmark.triangle.fill"
            color: Theme.warning
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Run not found"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "The run was deleted or is no longer available."
            color: Theme.textTertiary
            font.pixelSize: 11
        }
        Shared.LinkButton {
            bannerStyle: true
            id: back
            objectName: "liveRun.backToRuns"
            Layout.alignment: Qt.AlignHCenter
            text: "Back to Runs"
            tint: Theme.accent
            onClicked: root.model.backToRuns()
        }
    }
    onVisibleChanged: if (visible) back.forceActiveFocus()
}
