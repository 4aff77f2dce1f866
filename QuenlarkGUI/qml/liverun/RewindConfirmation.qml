import QtQuick
import Quenlark.Controls as Shared

// The rewind confirmation of this screen and of the UI-test harness.
// Shown while the host's flag is up and it has a frame; "Cancel" is the
// default, and only "Rewind" passes the frame on, once per showing, as it
// was when the dialog showed (the host's pending frame may change under
// it). Either button reports `closed` first, and the dialog stays up
// until the host lowers its flag.
Shared.ConfirmDialog {
    id: rewind
    property bool isPresented: false
    // The frame to rewind to; -1 for none (no dialog).
    property int frameNo: -1
    // The frame of this showing, kept while the dialog is up.
    property int shownFrameNo: -1
    property bool answered: false
    readonly property bool showing: isPresented && frameNo >= 0
    signal rewindConfirmed(int frameNo)
    signal closed

    objectName: "liveRun.rewindConfirmation"
    z: 60
    visible: showing
    title: "Confirm Rewind"
    message: "Rewind this run to frame " + shownFrameNo + "? This cannot be undone."
    confirmText: "Rewind"
    confirmObjectName: "liveRun.rewindConfirmation.rewind"
    dismissObjectName: "liveRun.rewindConfirmation.cancel"
    onShowingChanged: {
        if (showing) {
            shownFrameNo = frameNo
            answered = false
        }
    }
    onDismissed: {
        if (answered)
            return
        answered = true
        rewind.closed()
    }
    onConfirmed: {
        if (answered)
            return
        answered = true
        const frame = shownFrameNo
        rewind.closed()
        rewind.rewindConfirmed(frame)
    }
}
