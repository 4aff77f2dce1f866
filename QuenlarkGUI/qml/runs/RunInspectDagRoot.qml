import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Runs

// The header of the task list: in the DAG, the run's root card above its
// tasks. A file of its own: the screen binds its components to its file, and
// Qt 6.4's ListView makes no header of a bound component.
Item {
    id: dagRoot
    readonly property RunInspectTaskList list: ListView.view as RunInspectTaskList
    readonly property bool dag: list !== null && list.dag

    width: list ? list.width - 32 : 0
    height: dag ? rootCard.height + 8 : 0
    Rectangle {
        id: rootCard
        objectName: "runinspect.dag.root"
        visible: dagRoot.dag
        width: parent.width
        height: 40
        radius: 8
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            SymbolIcon {
                width: 11; height: 11
                name: "point.3.connected.trianglepath.dotted"
                color: Theme.info
            }
            Text {
                Layout.fillWidth: true
                text: dagRoot.list && dagRoot.list.viewModel ? dagRoot.list.viewModel.displayTitle : ""
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
}
