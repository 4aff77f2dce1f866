pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Runkit

// The node tree pane of the live run screen: a search bar, then either the
// waiting or unavailable state or the list of visible rows (only the rows on
// screen are instantiated). Keys of the list go to the view model.
Rectangle {
    id: root
    objectName: "liveRunTree.container"

    required property var viewModel
    readonly property bool reduceMotion: viewModel.reduceMotion

    color: Theme.surface1
    Accessible.role: Accessible.Pane

    // The tree's passes follow the frames of the window that shows it.
    readonly property var frameWindow: root.Window.window
    function followFrames(window) {
        if (root.viewModel)
            root.viewModel.setFrameWindow(window);
    }
    onFrameWindowChanged: followFrames(root.frameWindow)
    Component.onCompleted: followFrames(root.frameWindow)
    Component.onDestruction: followFrames(null)

    // The pulse of the running rows: 1 → 0.6 and back, ease-in-out over 1 s
    // each way, stepped on the app's clock (its ticks and half-ticks), so a
    // running row is drawn again twice a second, in the frames that draw the
    // elapsed times anyway, and not at every frame of the window. The
    // elapsed times of unfinished rows move on the same ticks.
    property real pulse: 1
    property int pulseStep: 0
    readonly property bool pulsing: root.visible && !root.reduceMotion && root.viewModel.hasRunningNodes
    onPulsingChanged: {
        pulseStep = 0;
        pulse = 1;
    }
    function stepPulse() {
        // Two steps each way: 1, 0.8, 0.6, 0.8 (the curve's middle and ends).
        pulseStep = (pulseStep + 1) % 4;
        pulse = pulseStep === 2 ? 0.6 : (pulseStep === 0 ? 1 : 0.8);
    }
    Connections {
        target: RunClock
        function onTicked() {
            root.viewModel.refreshDurations();
            if (root.pulsing)
                root.stepPulse();
        }
    }
    // Listened to only while something pulses: the clock beats half-ticks
    // only for listeners.
    Connections {
        target: root.pulsing ? RunClock : null
        function onHalfTicked() {
            root.stepPulse();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tree.search.container"
            Layout.fillWidth: true
            implicitHeight: searchRow.implicitHeight + 12
            color: Theme.surface2

            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 6

                SymbolIcon {
                    name: "magnifyingglass"
                    color: Theme.textTertiary
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                }
                TextField {
                    id: searchField
                    objectName: "tree.search"
                    Layout.fillWidth: true
                    placeholderText: "Search tree…"
                    placeholderTextColor: Theme.textTertiary
                    font.pixelSize: 12
                    color: Theme.textPrimary
                    background: null
                    padding: 0
                    text: root.viewModel.searchQuery
                    onTextEdited: root.viewModel.searchQuery = text
                    Keys.onEscapePressed: event => {
                        event.accepted = root.viewModel.clearSearchFromField();
                    }
                }
                ToolButton {
                    objectName: "tree.search.clear"
                    visible: root.viewModel.searchQuery.length > 0
                    flat: true
                    padding: 0
                    Accessible.name: "Clear search"
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        color: Theme.textTertiary
                        implicitWidth: 12
                        implicitHeight: 12
                    }
                    background: null
                    onClicked: root.viewModel.searchQuery = ""
                }
                Shortcut {
                    sequence: "Ctrl+F"
                    enabled: root.visible
                    onActivated: searchField.forceActiveFocus()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.border
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "tree.empty"
                visible: !root.viewModel.hasTree
                anchors.centerIn: parent
                spacing: 8

                Text {
                    visible: !root.viewModel.isUnavailable
                    Layout.alignment: Qt.AlignHCenter
                    text: "Waiting for tree data…"
                    font.pixelSize: 13
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "tree.unavailable"
                    visible: root.viewModel.isUnavailable && !root.viewModel.isTooLarge
                    Layout.alignment: Qt.AlignHCenter
                    text: "Tree unavailable."
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
                // A tree past the stream's bound is not fetched again by itself.
                Text {
                    objectName: "tree.tooLarge"
                    visible: root.viewModel.isTooLarge
                    Layout.alignment: Qt.AlignHCenter
                    text: "This run is too large to show live."
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
                Button {
                    visible: root.viewModel.isUnavailable
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    text: "Retry"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    palette.buttonText: Theme.accent
                    onClicked: root.viewModel.retry()
                }
            }

            ListView {
                id: list
                objectName: "liveRunTree.scroll"
                anchors.fill: parent
                visible: root.viewModel.hasTree
                model: root.viewModel
                clip: true
                focus: true
                topMargin: 4
                bottomMargin: 4
                spacing: 0
                keyNavigationEnabled: false
                // The selection lives in the view model, which asks for its
                // row to be centred: the list's own current item never moves it.
                highlightFollowsCurrentItem: false
                reuseItems: true
                // Only the rows in view are made: when a sequence opens above
                // them every row below its place shows another node, and rows
                // held past the view were rebound with them in that frame.
                cacheBuffer: 0
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: TreeRow {
                    width: ListView.view.width
                    reduceMotion: root.reduceMotion
                    runningPulse: root.pulse
                    onSelectRequested: {
                        list.forceActiveFocus();
                        root.viewModel.selectRow(index);
                    }
                    onToggleRequested: root.viewModel.toggleRow(index)
                }

                // Rows appear at once: the list leaves a row placed by an add
                // transition where it stood when the rows above it grew, and
                // a running task's row grows with its log line.
                remove: Transition {
                    enabled: !root.reduceMotion
                    NumberAnimation { property: "opacity"; to: 0; duration: 120; easing.type: Easing.InQuad }
                }

                Keys.onPressed: event => {
                    event.accepted = root.viewModel.handleKey(event.key, event.modifiers);
                }

                NumberAnimation {
                    id: scrollAnimation
                    target: list
                    property: "contentY"
                    duration: 100
                    easing.type: Easing.OutQuad
                }

                function centre(row) {
                    if (row < 0)
                        return;
                    if (root.reduceMotion) {
                        positionViewAtIndex(row, ListView.Center);
                        return;
                    }
                    const from = contentY;
                    positionViewAtIndex(row, ListView.Center);
                    const to = contentY;
                    contentY = from;
                    scrollAnimation.from = from;
                    scrollAnimation.to = to;
                    scrollAnimation.restart();
                }
            }
        }
    }

    Connections {
        target: root.viewModel
        function onScrollToRowRequested(row) {
            list.centre(row);
        }
        function onFocusSearchRequested() {
            Qt.callLater(() => searchField.forceActiveFocus()); // qmllint disable type
        }
        function onRowsReshaped() {
            list.forceLayout();
        }
    }
}
