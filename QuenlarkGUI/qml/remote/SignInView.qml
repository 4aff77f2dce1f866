import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Remote

// The sign-in panel: a title block and one area that follows the phase of
// the sign-in model.
Item {
    id: root
    objectName: "auth.signin.root"

    required property AuthViewModel model

    readonly property color accent: Theme.accent
    readonly property color primaryText: Qt.rgba(1, 1, 1, 0.88)
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.60)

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
            implicitHeight: loader.item ? (loader.item as Item).implicitHeight : 0
            property string phaseKey: root.model.phaseName

            // Each phase is a file of its own, given the model (and the
            // colours it draws with) as it is made.
            function loadPhase() {
                const model = {"model": root.model}
                switch (phaseKey) {
                case "signedOut":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseSignedOut.qml"), model)
                case "restoringSession":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseRestoring.qml"))
                case "signingIn":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseSigningIn.qml"), model)
                case "signedIn":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseSignedIn.qml"),
                                            {"model": root.model, "primaryText": root.primaryText})
                case "error":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseError.qml"), {
                        "model": root.model,
                        "primaryText": root.primaryText,
                        "secondaryText": root.secondaryText
                    })
                case "whitelistDenied":
                    return loader.setSource(Qt.resolvedUrl("SignInPhaseWhitelistDenied.qml"), model)
                }
                loader.source = ""
            }
            onPhaseKeyChanged: loadPhase()
            Component.onCompleted: loadPhase()

            Loader {
                id: loader
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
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
}
