import QtQuick
import QtQuick.Layouts
import Quenlark.Remote

// The browser is open for the sign-in; it can be cancelled from here.
ColumnLayout {
    id: phase
    required property AuthViewModel model

    spacing: 8
    ProgressRow {
        text: qsTr("Opening browser…")
        Layout.alignment: Qt.AlignHCenter
    }
    SignInButton {
        objectName: "auth.signin.cancel"
        text: qsTr("Cancel")
        flat: true
        Layout.alignment: Qt.AlignHCenter
        Keys.onEscapePressed: clicked()
        onClicked: phase.model.cancelSignIn()
    }
}
