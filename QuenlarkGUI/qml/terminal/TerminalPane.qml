pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Terminal

// One terminal with what surrounds it: the texts shown in its place (the
// UI-test placeholder, the library's failure), its context menu and the
// clipboard consent dialog. The terminal itself is `terminal`.
Rectangle {
    id: root
    color: Theme.base

    property alias sessionId: terminal.sessionId
    property alias command: terminal.command
    property alias workingDirectory: terminal.workingDirectory
    readonly property alias terminal: terminal

    TerminalView {
        id: terminal
        anchors.fill: parent
        onContextMenuRequested: (x, y, items) => {
            contextMenu.entries = items.filter(item => item !== "-");
            contextMenu.popup(terminal, x, y);
        }
        onConsentChanged: if (terminal.consentPending && !consentDialog.opened) consentDialog.open()
    }

    // In UI-test mode: what would run, instead of a terminal.
    ColumnLayout {
        objectName: "terminal.placeholder"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        spacing: 12
        visible: terminal.status === "placeholder"

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            name: "terminal"
            color: Theme.textTertiary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Terminal ready"
            color: Theme.textTertiary
            font.pixelSize: 14
        }
        Label {
            objectName: "terminal.command"
            Layout.fillWidth: true
            visible: root.command !== ""
            text: root.command
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.textSecondary
            font.family: "JetBrains Mono"
            font.pixelSize: 11
        }
        Label {
            objectName: "terminal.cwd"
            Layout.fillWidth: true
            visible: root.workingDirectory !== ""
            text: root.workingDirectory
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideMiddle
            color: Theme.textTertiary
            font.family: "JetBrains Mono"
            font.pixelSize: 11
        }
    }

    // Without a terminal library (or when the terminal could not start).
    ColumnLayout {
        objectName: "terminal.failed"
        anchors.centerIn: parent
        spacing: 12
        visible: terminal.status === "failed"

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            name: "terminal"
            color: Theme.textTertiary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Terminal failed to initialize"
            color: Theme.textTertiary
            font.pixelSize: 14
        }
    }

    Menu {
        id: contextMenu
        objectName: "terminal.contextMenu"
        property var entries: []
        Repeater {
            model: contextMenu.entries
            delegate: MenuItem {
                required property string modelData
                text: modelData
                onTriggered: terminal.triggerContextMenuItem(modelData)
            }
        }
    }

    Dialog {
        id: consentDialog
        objectName: "terminal.clipboardConsent"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        modal: true
        title: terminal.consentMessage
        closePolicy: Popup.CloseOnEscape

        contentItem: Label {
            text: terminal.consentText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 16
            elide: Text.ElideRight
        }
        footer: DialogButtonBox {
            Button {
                objectName: "terminal.clipboardConsent.allow"
                text: "Allow"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
            Button {
                objectName: "terminal.clipboardConsent.deny"
                text: "Deny"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
        }
        property bool answered: false
        onAboutToShow: answered = false
        onAccepted: { answered = true; terminal.answerConsent(true); }
        onRejected: { answered = true; terminal.answerConsent(false); }
        onClosed: {
            if (!answered)
                terminal.answerConsent(false);
            // The next request waiting, if any.
            if (terminal.consentPending)
                Qt.callLater(consentDialog.open); // qmllint disable type
            terminal.forceActiveFocus();
        }
    }
}
