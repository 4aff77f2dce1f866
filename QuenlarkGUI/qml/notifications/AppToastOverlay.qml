pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Notifications

// The toasts, newest first, in the top-trailing corner of the window. Takes
// no clicks outside its toasts. Icons are drawn by the host's symbol component.
Item {
    id: root
    objectName: "notifications.overlay"

    required property AppNotifications notifications
    property Component symbolComponent: null

    Column {
        id: stack
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Repeater {
            model: root.notifications.toastModel
            delegate: AppToastRow {
                required property string toastId
                required property string title
                required property string message
                required property string symbol
                required property string accent
                x: parent ? parent.width - width : 0
                toastKey: toastId
                titleText: title
                messageText: message
                symbolName: symbol
                accentColor: accent
                symbolComponent: root.symbolComponent
                onDismiss: root.notifications.dismiss(toastId)
            }
        }
    }
}
