import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls

// Asks before a run is rewound to an earlier frame, which cannot be undone.
// Shown while the host's flag is up and it has a frame; "Cancel" is the
// default (Return and Escape choose it), and only "Rewind" passes the frame
// on, once per showing, as it was when the dialog opened.
Item {
    id: dialog
    objectName: "liveRun.rewindConfirmation"
    property bool isPresented: false
    // The frame to rewind to; -1 for none (no dialog).
    property int frameNo: -1
    // The frame of this showing, kept while the dialog is up.
    property int shownFrameNo: -1
    property bool answered: false
    readonly property bool showing: isPresented && frameNo >= 0
    signal confirmed(int frameNo)
    // The dialog closed (either button): the host lowers its flag.
    signal closed

    anchors.fill: parent
    z: 60
    visible: showing
    onShowingChanged: {
        if (showing) {
            shownFrameNo = frameNo;
            answered = false;
            cancelButton.forceActiveFocus();
        }
    }

    // Each showing is answered once; the dialog stays up until the host
    // lowers its flag.
    function cancel() {
        if (answered)
            return;
        answered = true;
        dialog.closed();
    }
    function confirm() {
        if (answered)
            return;
        answered = true;
        const frame = shownFrameNo;
        dialog.closed();
        dialog.confirmed(frame);
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        objectName: "liveRun.rewindConfirmation.panel"
        anchors.centerIn: parent
        width: 380
        height: content.implicitHeight + 40
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        Accessible.role: Accessible.AlertMessage
        Accessible.name: "Confirm Rewind"

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: "liveRun.rewindConfirmation.title"
                text: "Confirm Rewind"
                color: Theme.textPrimary
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                objectName: "liveRun.rewindConfirmation.message"
                Layout.fillWidth: true
                text: "Rewind this run to frame " + dialog.shownFrameNo + "? This cannot be undone."
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 8
                spacing: 8
                Button {
                    id: cancelButton
                    objectName: "liveRun.rewindConfirmation.cancel"
                    title: "Cancel"
                    tintName: "accent"
                    chipHeight: 28
                    fillOpacity: 0.2
                    onClicked: dialog.cancel()
                    Keys.onReturnPressed: dialog.cancel()
                    Keys.onEnterPressed: dialog.cancel()
                    Keys.onEscapePressed: dialog.cancel()
                }
                Button {
                    id: rewindButton
                    objectName: "liveRun.rewindConfirmation.rewind"
                    title: "Rewind"
                    tintName: "danger"
                    chipHeight: 28
                    onClicked: dialog.confirm()
                    // Return keeps its default meaning: cancel.
                    Keys.onReturnPressed: dialog.cancel()
                    Keys.onEnterPressed: dialog.cancel()
                    Keys.onEscapePressed: dialog.cancel()
                }
            }
        }
    }
}
