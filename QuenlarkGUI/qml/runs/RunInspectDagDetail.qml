pragma ComponentBehavior: Bound
import QtQuick
import Quenlark.Theme
import Quenlark.Runs

// The footer of the task list: in the DAG, the selected task's card below
// the tasks. A file of its own: the screen binds its components to its file,
// and Qt 6.4's ListView makes no footer of a bound component.
Item {
    id: dagDetail
    readonly property RunInspectTaskList list: ListView.view as RunInspectTaskList
    // The selected task's fields ({} before the list has its model).
    readonly property var task: list && list.viewModel ? list.viewModel.selectedTask : ({})

    width: list ? list.width - 32 : 0
    height: detail.visible ? detail.height + 16 : 0
    Rectangle {
        id: detail
        objectName: "runinspect.dag.detail"
        visible: dagDetail.list !== null && dagDetail.list.dag && dagDetail.task.nodeId !== undefined
        y: 16
        width: parent.width
        height: detailColumn.implicitHeight + 24
        radius: 8
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        Column {
            id: detailColumn
            x: 12; y: 12
            width: parent.width - 24
            spacing: 6
            Text { text: "Selected Node"; color: Theme.textSecondary; font.pixelSize: 11; font.bold: true }
            Repeater {
                model: [
                    ["Label", "label", "textSecondary"],
                    ["ID", "nodeId", "textSecondary"],
                    ["State", "stateText", dagDetail.task.stateColor || "textTertiary"],
                    ["Iteration", "iteration", "textSecondary"],
                    ["Attempt", "attempt", "textSecondary"],
                    ["Updated", "updated", "textSecondary"]
                ]
                delegate: Row {
                    id: selectedFact
                    required property var modelData
                    visible: dagDetail.task[modelData[1]] !== undefined
                    spacing: 8
                    Text { width: 64; text: selectedFact.modelData[0]; color: Theme.textTertiary; font.pixelSize: 10 }
                    Text {
                        text: dagDetail.task[selectedFact.modelData[1]] || ""
                        color: Theme[selectedFact.modelData[2]]
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
