import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The banner of a failed node: "Task Failed" with the error text, the error
// stack behind Show Stack, and Retry for a task (disabled while the run
// offers no retry). The stack opens and closes over 0.15 s, ease-in-out, at
// once under reduce motion.
Rectangle {
    id: banner

    required property var model
    // Kept while some node stays selected: an opened stack stays open. It
    // closes when the selection goes.
    property bool isStackExpanded: false
    readonly property bool hasSelection: model.hasSelection
    onHasSelectionChanged: if (!hasSelection) isStackExpanded = false
    function toggleStack() { isStackExpanded = !isStackExpanded }

    // How far the stack box is open, 0 to 1.
    property real stackOpening: isStackExpanded ? 1 : 0
    Behavior on stackOpening {
        enabled: !banner.model.reduceMotion
        NumberAnimation {
            objectName: "inspector.error.stackAnimation"
            duration: 150
            easing.type: Easing.InOutQuad
        }
    }

    objectName: "inspector.error.banner"
    visible: model.isFailed
    implicitHeight: visible ? column.implicitHeight + 24 : 0
    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.10)
    Accessible.role: Accessible.StaticText
    Accessible.name: "Task Failed"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.4)
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SymbolIcon {
                name: "xmark.circle.fill"
                color: Theme.danger
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: "Task Failed"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.danger
                }
                Text {
                    objectName: "inspector.error.text"
                    visible: banner.model.errorText.length > 0
                    text: banner.model.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: Theme.textPrimary
                    Layout.fillWidth: true
                }
            }
            Rectangle {
                id: retry
                objectName: "inspector.error.retry"
                visible: banner.model.hasTask
                readonly property bool enabledRetry: banner.model.runSupportsRetry
                implicitWidth: retryText.implicitWidth + 20
                implicitHeight: retryText.implicitHeight + 8
                radius: 4
                color: enabledRetry ? Theme.danger : Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.3)
                enabled: enabledRetry
                activeFocusOnTab: enabledRetry
                Accessible.role: Accessible.Button
                Accessible.name: enabledRetry ? "Retry failed task" : "Retry unavailable"
                Accessible.onPressAction: if (enabledRetry) banner.model.requestRetry()
                Keys.onReturnPressed: banner.model.requestRetry()
                Text {
                    id: retryText
                    anchors.centerIn: parent
                    text: "Retry"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: retry.enabledRetry ? "white" : Theme.textTertiary
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: retry.enabledRetry
                    onClicked: banner.model.requestRetry()
                }
            }
        }

        RowLayout {
            objectName: "inspector.error.toggleStack"
            visible: banner.model.hasErrorStack
            spacing: 4
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: banner.isStackExpanded ? "Hide Stack" : "Show Stack"
            Accessible.onPressAction: banner.toggleStack()
            Keys.onReturnPressed: banner.toggleStack()
            Keys.onSpacePressed: banner.toggleStack()
            SymbolIcon {
                name: banner.isStackExpanded ? "chevron.down" : "chevron.right"
                color: Theme.textSecondary
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
            }
            Text {
                text: banner.isStackExpanded ? "Hide Stack" : "Show Stack"
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.textSecondary
            }
            TapHandler {
                onTapped: banner.toggleStack()
            }
        }

        Rectangle {
            objectName: "inspector.error.stack"
            // Shown while open or closing; it grows from nothing and fades in.
            visible: banner.model.hasErrorStack && (banner.isStackExpanded || banner.stackOpening > 0)
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(150, stackText.implicitHeight + 12) * banner.stackOpening
            opacity: banner.stackOpening
            radius: 4
            clip: true
            color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.05)
            Flickable {
                anchors.fill: parent
                anchors.margins: 6
                contentWidth: stackText.implicitWidth
                contentHeight: stackText.implicitHeight
                clip: true
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                TextEdit {
                    id: stackText
                    readOnly: true
                    selectByMouse: true
                    text: banner.model.errorStack
                    textFormat: TextEdit.PlainText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    color: Theme.textSecondary
                }
            }
        }
    }
}
