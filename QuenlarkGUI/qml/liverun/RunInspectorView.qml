import QtQuick

// What the router shows for a run: the live run screen over the run's
// session, or under UI tests the fixture-fed harness the root chose.
Loader {
    id: host
    required property var viewModel

    Component.onCompleted: {
        const file = viewModel.isHarness ? "LiveRunTreeUITestHarnessView.qml" : "LiveRunView.qml";
        setSource(file, { "viewModel": host.viewModel });
    }
}
