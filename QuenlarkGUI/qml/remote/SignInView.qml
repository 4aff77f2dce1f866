import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Remote
import Quenlark.Controls as Shared

// The sign-in panel: a title block and one area that follows the phase of
// the sign-in model.
Item {
    id: root
    objectName: "auth.signin.root"

    required property AuthViewModel model

    readonly property color accent: Theme.accent
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.88)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.60)

    // The panels' buttons, drawn for the dark theme: `prominent` the filled
    // accent button, `flat` a text button, otherwise a faint outlined one.
    component SignInButton: Shared.Button {
        property bool prominent: false
        property bool flat: false
        title: text
        stretchTitle: true
        chipHeight: 30
        leftPadding: 16
        rightPadding: 16
        titleSize: 13
        titleWeight: Font.Normal
        disabledOpacity: 1
        tint: prominent ? "white" : flat ? Qt.rgba(1, 1, 1, 0.60) : Qt.rgba(1, 1, 1, 0.88)
        fill: prominent ? Theme.accent : flat ? "transparent" : Qt.rgba(1, 1, 1, 0.06)
        hoverFill: prominent ? Qt.lighter(Theme.accent, 1.08) : flat ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.10)
        pressedFill: prominent ? Qt.darker(Theme.accent, 1.2) : flat ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.14)
        borderColor: prominent || flat ? "transparent" : Qt.rgba(1, 1, 1, 0.14)
    }

    implicitWidth: Math.min(480, column.implicitWidth + 64)
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480 - 64)
        spacing: 16

        RemoteSymbol {
            name: "hammer.circle.fill"
            size: 56
            color: root.accent
            Layout.alignment: Qt.AlignHCenter
            Accessible.ignored: true
        }
        Label {
            text: qsTr("Sign in to Quenlark")
            color: root.primaryText
            font.pixelSize: 22
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: qsTr("You will be redirected to complete authentication in your browser.")
            color: root.secondaryText
            font.pixelSize: 15
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        Item {
            id: phaseArea
            objectName: "auth.signin.phase"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: loader.item ? loader.item.implicitHeight : 0
            property string phaseKey: root.model.phaseName

            Loader {
                id: loader
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                sourceComponent: {
                    switch (phaseArea.phaseKey) {
                    case "signedOut": return signedOutPanel
                    case "restoringSession": return restoringPanel
                    case "signingIn": return signingInPanel
                    case "signedIn": return signedInPanel
                    case "error": return errorPanel
                    case "whitelistDenied": return whitelistPanel
                    }
                    return null
                }
                // The area fades in whenever the phase changes.
                onLoaded: {
                    fadeIn.stop()
                    fadeIn.target = item
                    fadeIn.start()
                }
            }
            NumberAnimation {
                id: fadeIn
                property: "opacity"
                from: 0
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        Label {
            objectName: "auth.signin.storageNote"
            visible: root.model.storageNote.length > 0
            text: root.model.storageNote
            color: root.secondaryText
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
    }

    Component {
        id: signedOutPanel
        Item {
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
                onClicked: root.model.signIn()
            }
        }
    }
    Component {
        id: restoringPanel
        ProgressRow {
            text: qsTr("Checking session…")
        }
    }
    Component {
        id: signingInPanel
        ColumnLayout {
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
                onClicked: root.model.cancelSignIn()
            }
        }
    }
    Component {
        id: signedInPanel
        Item {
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
                    color: root.primaryText
                    font.pixelSize: 15
                }
                SignInButton {
                    objectName: "auth.signin.signOut"
                    text: qsTr("Sign out")
                    onClicked: root.model.signOut()
                }
            }
        }
    }
    Component {
        id: errorPanel
        ColumnLayout {
            objectName: "auth.signin.error"
            spacing: 8
            Label {
                text: qsTr("Sign-in failed")
                color: root.primaryText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "auth.signin.errorMessage"
                text: root.model.message
                color: root.secondaryText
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
                onClicked: root.model.signIn()
            }
        }
    }
    Component {
        id: whitelistPanel
        WhitelistDeniedView {
            message: root.model.message
        }
    }
}
