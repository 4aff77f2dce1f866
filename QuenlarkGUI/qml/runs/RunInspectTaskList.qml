import QtQuick
import Quenlark.Runs

// The run inspection's list of tasks, with what its DAG header and footer
// read: the screen's model and whether the tasks show as a DAG.
ListView {
    property RunInspectViewModel viewModel: null
    property bool dag: false
}
