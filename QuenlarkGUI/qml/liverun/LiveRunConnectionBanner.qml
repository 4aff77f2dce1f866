import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// The run's stream went stale: since when, and a reconnect.
LiveRunBanner {
    id: banner
    required property var model

    objectName: "liveRun.connectionBanner"
    tint: Theme.warning
    tintOpacity: 0.12

    SymbolIcon {
        Layout.preferredWidth: 11
        Layout.preferredHeight: 11
        name: "clock.arrow.trianglehead.counterclockwise.rotate.90"
        color: Theme.warning
    }
    Text {
        objectName: "liveRun.connectionBanner.message"
        Layout.fillWidth: true
        text: banner.model.connectionBannerText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textPrimary
        font.pixelSize: 11
        font.weight: Font.Medium
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.connectionRetry"
        text: "Retry"
        onClicked: banner.model.retryConnection()
    }
}
