pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// What the whole-screen failure shows once it first shows: a warning symbol,
// the view's error and "Retry".
Column {
    id: content
    required property DashboardErrorView view

    width: Math.min(content.view.width - 40, 520)
    spacing: 12
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 28
        height: 28
        name: "exclamationmark.triangle"
        color: Theme.warning
    }
    Text {
        width: parent.width
        text: content.view.error
        color: Theme.textSecondary
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Controls.AbstractButton {
        id: retryButton
        objectName: content.view.retryObjectName
        anchors.horizontalCenter: parent.horizontalCenter
        focusPolicy: Qt.StrongFocus
        padding: 4
        onClicked: content.view.retry()
        Keys.onReturnPressed: content.view.retry()
        Keys.onEnterPressed: content.view.retry()
        contentItem: Text {
            text: "Retry"
            color: Theme.accent
            font.pixelSize: 12
            font.weight: Font.Medium
            font.underline: retryButton.visualFocus
        }
    }
}
