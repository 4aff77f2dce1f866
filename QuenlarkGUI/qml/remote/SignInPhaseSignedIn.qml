import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Remote

// Signed in, with the way out.
Item {
    id: phase
    required property AuthViewModel model
    required property color primaryText

    implicitHeight: signedInRow.implicitHeight
    RowLayout {
        id: signedInRow
        objectName: "auth.signin.signedIn"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        RemoteSymbol {
            name: "checkmark.seal.fill"
            size: 18
            color: Theme.success
            Accessible.ignored: true
        }
        Label {
            text: qsTr("Signed in.")
            color: phase.primaryText
            font.pixelSize: 15
        }
        SignInButton {
            objectName: "auth.signin.signOut"
            text: qsTr("Sign out")
            onClicked: phase.model.signOut()
        }
    }
}
