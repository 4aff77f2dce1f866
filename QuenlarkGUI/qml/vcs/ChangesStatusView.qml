import QtQuick
import Quenlark.Diff
import Quenlark.Vcs

// The changes screen's Status mode: the working copy's uncommitted diff with
// the status section scrolling above it. The section is a file of its own
// that reaches the view model through this view: Qt 6.4's ListView makes no
// header of a component bound to another file.
UnifiedDiffView {
    id: statusView
    required property ChangesViewModel viewModel

    // Parented to the view: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    leading: Qt.createComponent("ChangesStatusSection.qml", Component.PreferSynchronous, statusView)
}
