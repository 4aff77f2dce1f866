import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// The run waits at an approval gate: the waiting task with Approve and Deny
// (Deny asks first), or only the notice when the task is not known yet.
LiveRunBanner {
    id: banner
    required property var model

    objectName: "liveRun.approvalBanner"
    tint: Theme.warning
    tintOpacity: 0.1
    verticalPadding: 8
    spacing: 10

    SymbolIcon {
        Layout.preferredWidth: 11
        Layout.preferredHeight: 11
        name: "checkmark.shield"
        color: Theme.warning
    }
    Text {
        objectName: "liveRun.approvalBanner.text"
        Layout.fillWidth: true
        text: banner.model.approvalText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: banner.model.hasBlockedApprovalTask ? Theme.textPrimary : Theme.textSecondary
        font.pixelSize: 11
        font.weight: Font.Medium
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.approvalBanner.approve"
        visible: banner.model.hasBlockedApprovalTask
        enabled: banner.model.canDecideApproval
        text: "Approve"
        tint: Theme.success
        onClicked: banner.model.approve()
    }
    Shared.LinkButton {
        bannerStyle: true
        objectName: "liveRun.approvalBanner.deny"
        visible: banner.model.hasBlockedApprovalTask
        enabled: banner.model.canDecideApproval
        text: "Deny"
        tint: Theme.danger
        onClicked: banner.model.requestDeny()
    }
}
