import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// The outcome of the last run action, with the audit row it wrote when there
// is one; it stays until dismissed or replaced.
LiveRunBanner {
    id: banner
    required property var model
    readonly property color messageColor: Theme[model.actionMessageColor]

    objectName: "liveRun.actionBanner"
    tint: messageColor
    tintOpacity: 0.1
    Accessible.role: Accessible.StaticText
    Accessible.name: model.actionMessage

    Text {
        objectName: "liveRun.actionBanner.message"
        Layout.fillWidth: true
        text: banner.model.actionMessage
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textPrimary
        font.pixelSize: 11
        font.weight: Font.Medium
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.actionBanner.openHistory"
        visible: banner.model.showsOpenHistory
        text: "Open History"
        pixelSize: 10
        tint: Theme.accent
        onClicked: banner.model.openAuditHistory()
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.actionBanner.dismiss"
        text: "Dismiss"
        pixelSize: 10
        weight: Font.Medium
        tint: banner.messageColor
        onClicked: banner.model.dismissActionMessage()
    }
}
