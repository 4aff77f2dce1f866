import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// The last failed fetch of the run's summary, with a retry.
LiveRunBanner {
    id: banner
    required property var model

    objectName: "liveRun.errorBanner"
    tint: Theme.warning
    tintOpacity: 0.12

    SymbolIcon {
        Layout.preferredWidth: 11
        Layout.preferredHeight: 11
        name: "exclamationmark.triangle.fill"
        color: Theme.warning
    }
    Text {
        objectName: "liveRun.errorBanner.message"
        Layout.fillWidth: true
        text: banner.model.runLoadError
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textPrimary
        font.pixelSize: 11
        font.weight: Font.Medium
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.errorBanner.retry"
        text: "Retry"
        onClicked: banner.model.retryRunLoad()
    }
}
