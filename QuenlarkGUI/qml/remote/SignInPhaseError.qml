import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Remote

// The sign-in failed: the model's message and a way to start over.
ColumnLayout {
    id: phase
    required property AuthViewModel model
    required property color primaryText
    required property color secondaryText

    objectName: "auth.signin.error"
    spacing: 8
    Label {
        text: qsTr("Sign-in failed")
        color: phase.primaryText
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        objectName: "auth.signin.errorMessage"
        text: phase.model.message
        color: phase.secondaryText
        font.pixelSize: 12
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
    }
    SignInButton {
        objectName: "auth.signin.retry"
        text: qsTr("Try again")
        Layout.alignment: Qt.AlignHCenter
        onClicked: phase.model.signIn()
    }
}
