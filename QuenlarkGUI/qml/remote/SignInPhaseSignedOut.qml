import QtQuick
import Quenlark.Remote

// Signed out: the one button that starts a sign-in, holding the focus.
Item {
    id: phase
    required property AuthViewModel model

    implicitHeight: cta.implicitHeight
    SignInButton {
        id: cta
        objectName: "auth.signin.primary-cta"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Continue with browser")
        prominent: true
        width: Math.max(220, implicitWidth)
        focus: true
        Component.onCompleted: forceActiveFocus()
        onClicked: phase.model.signIn()
    }
}
