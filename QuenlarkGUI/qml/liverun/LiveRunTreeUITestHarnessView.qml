import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Inspector

// The live run screen over the fixture run, for UI tests: header, scrubber,
// the rewind-lost warning, and the tree beside the inspector; node 5 is
// selected whenever nothing is.
Rectangle {
    id: root
    required property var viewModel

    objectName: "view.liveRunTreeHarness"
    color: Theme.surface1
    Accessible.role: Accessible.Grouping
    Accessible.name: "Live run tree harness"

    Component.onCompleted: viewModel.appear()
    Component.onDestruction: viewModel.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LiveRunHeaderView {
            Layout.fillWidth: true
            model: root.viewModel.header
        }
        FrameScrubberView {
            Layout.fillWidth: true
            model: root.viewModel.scrubber
        }
        Rectangle {
            objectName: "scrubber.warning"
            Layout.fillWidth: true
            visible: root.viewModel.rewindWarning !== ""
            implicitHeight: warningRow.implicitHeight + 12
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.1)
            RowLayout {
                id: warningRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 11
                    Layout.preferredHeight: 11
                    name: "exclamationmark.triangle.fill"
                    color: Theme.warning
                }
                Text {
                    Layout.fillWidth: true
                    text: root.viewModel.rewindWarning
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Shared.LinkButton {
                    bannerStyle: true
                    objectName: "scrubber.warning.dismiss"
                    text: "Dismiss"
                    weight: Font.Normal
                    tint: Theme.textTertiary
                    onClicked: root.viewModel.dismissWarning()
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        PastFrameTint {
            Layout.fillWidth: true
            Layout.fillHeight: true
            isHistorical: root.viewModel.isHistorical
            reduceMotion: root.viewModel.layout.reduceMotion

            LiveRunLayout {
                anchors.fill: parent
                model: root.viewModel.layout
                treePane: LiveRunTreeView { viewModel: root.viewModel.tree }
                inspectorPane: NodeInspectorView { model: root.viewModel.inspector }
            }
            Item {
                objectName: "historical.overlay"
                visible: root.viewModel.isHistorical
                width: 1
                height: 1
            }
        }
    }
    // The harness's marker at its top-leading corner.
    Item {
        objectName: "view.liveRunTreeHarness"
        width: 1
        height: 1
    }

    RewindConfirmation {
        isPresented: root.viewModel.showRewindConfirmation
        frameNo: root.viewModel.pendingRewindFrameNo
        onClosed: root.viewModel.dismissRewind()
        onRewindConfirmed: frame => root.viewModel.confirmRewind(frame)
    }
}
