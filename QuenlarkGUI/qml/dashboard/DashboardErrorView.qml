import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// The whole-screen failure: a warning symbol, the error and "Retry".
Item {
    id: failure
    property string error
    property string retryObjectName: "dashboard.retry"
    signal retry()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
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
            text: failure.error
            color: Theme.textSecondary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Controls.AbstractButton {
            id: retryButton
            objectName: failure.retryObjectName
            anchors.horizontalCenter: parent.horizontalCenter
            focusPolicy: Qt.StrongFocus
            padding: 4
            onClicked: failure.retry()
            Keys.onReturnPressed: failure.retry()
            Keys.onEnterPressed: failure.retry()
            contentItem: Text {
                text: "Retry"
                color: Theme.accent
                font.pixelSize: 12
                font.weight: Font.Medium
                font.underline: retryButton.visualFocus
            }
        }
    }
}
