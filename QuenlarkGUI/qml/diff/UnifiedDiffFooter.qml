import QtQuick
import Quenlark.Theme
import Quenlark.Diff

// The end of a diff view's list: room below the last card, or "(no changes)"
// for an empty diff. A file of its own: the view binds its components to its
// file, and Qt 6.4's ListView makes no header or footer of a bound component.
Item {
    id: footer
    readonly property UnifiedDiffView view: ListView.view as UnifiedDiffView
    readonly property bool showsEmptyText: view !== null && view.diffModel.empty && view.showEmptyText

    width: view ? view.width : 0
    height: showsEmptyText ? 120 : 16
    Text {
        objectName: "vcs.diffView.noChanges"
        anchors.centerIn: parent
        visible: footer.showsEmptyText
        text: "(no changes)"
        color: Theme.textTertiary
        font.pixelSize: 12
    }
}
