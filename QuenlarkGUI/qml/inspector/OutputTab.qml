pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// The inspector's output tab: the selected task node's output row for its
// iteration, field by field in the schema's order, or the state that takes
// its place (not a task, loading, failure, no output table, iteration not
// found, pending, failed with its last partial row).
Rectangle {
    id: root

    required property var controller
    readonly property string viewState: controller.viewState
    // The user's reduce-motion setting: the partial output opens and closes at once.
    property bool reduceMotion: false

    // A text button on the raised surface (Retry, Use latest).
    component RaisedButton: Shared.Button {
        chipHeight: 0
        tint: Theme.textPrimary
        titleWeight: Font.Normal
        disabledOpacity: 1
        fill: Theme.surface2
        hoverFill: fill
        borderColor: "transparent"
    }

    objectName: "inspector.tab.content.output"
    color: Theme.surface1

    Component.onCompleted: controller.appeared()
    Component.onDestruction: controller.disappeared()

    component Badge: Rectangle {
        property string word: ""
        property color tint: Theme.textSecondary
        property bool filled: false
        implicitWidth: badgeText.implicitWidth + 10
        implicitHeight: badgeText.implicitHeight + 4
        radius: 4
        color: filled ? Theme.surface2 : Qt.rgba(tint.r, tint.g, tint.b, 0.10)
        Accessible.ignored: true
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: parent.word
            font.family: Theme.monospaceFamily
            font.pixelSize: 9
            font.weight: Font.DemiBold
            color: parent.tint
        }
    }

    // Not a task node (or no run): nothing to ask for.
    Text {
        objectName: "output.unavailable"
        visible: root.viewState === "unavailable"
        anchors.centerIn: parent
        text: "Output is available for task nodes only."
        font.pixelSize: 11
        color: Theme.textTertiary
    }

    ColumnLayout {
        objectName: "output.loading"
        visible: root.viewState === "loading"
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator {
            running: parent.visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: "Loading output\u2026"
            font.pixelSize: 11
            color: Theme.textTertiary
        }
    }

    ColumnLayout {
        objectName: "output.noOutputTable"
        visible: root.viewState === "noOutputTable"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        spacing: 8
        SymbolIcon {
            name: "tray"
            color: Theme.textTertiary
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: "This node has no output table."
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            color: Theme.textTertiary
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ColumnLayout {
        objectName: "output.error"
        visible: root.viewState === "failure"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 8
        Text {
            text: root.controller.errorMessage
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.danger
            Layout.fillWidth: true
        }
        Text {
            visible: root.controller.recoveryHint.length > 0
            text: root.controller.recoveryHint
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: Theme.textTertiary
            Layout.fillWidth: true
        }
        RaisedButton {
            objectName: "output.error.retry"
            title: "Retry"
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.controller.retry()
        }
    }

    ColumnLayout {
        objectName: "output.iterationNotFound"
        visible: root.viewState === "iterationNotFound"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 10
        Text {
            text: root.controller.iterationTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.warning
            Layout.fillWidth: true
        }
        ComboBox {
            id: iterations
            objectName: "output.iteration.selector"
            visible: root.controller.iterationChoices.length > 0
            model: root.controller.iterationChoices.map(n => "Iteration " + n)
            currentIndex: root.controller.iterationChoices.indexOf(root.controller.selectedIteration)
            onActivated: index => root.controller.selectedIteration = root.controller.iterationChoices[index]
            Accessible.name: "Iteration"
            Layout.maximumWidth: 220
            Layout.preferredWidth: 220
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            visible: root.controller.latestValidIteration !== undefined
            text: "Latest valid iteration: " + root.controller.latestValidIteration
            font.pixelSize: 10
            color: Theme.textTertiary
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            RaisedButton {
                objectName: "output.iteration.retry"
                title: "Retry"
                onClicked: root.controller.retrySelectedIteration()
            }
            RaisedButton {
                objectName: "output.iteration.useLatest"
                visible: root.controller.latestValidIteration !== undefined
                title: "Use latest"
                onClicked: root.controller.useLatestIteration()
            }
        }
    }

    // The output itself: one of three views, each a repeater of one (Qt
    // 6.4's Loader makes no component bound to this file).
    readonly property string shownOutput: viewState !== "output" ? ""
                                        : controller.outputStatus === "produced" ? "produced"
                                        : controller.outputStatus === "pending" ? "pending" : "failed"
    Repeater {
        model: root.shownOutput === "produced" ? 1 : 0
        delegate: produced
    }
    Repeater {
        model: root.shownOutput === "pending" ? 1 : 0
        delegate: pending
    }
    Repeater {
        model: root.shownOutput === "failed" ? 1 : 0
        delegate: failed
    }

    BusyIndicator {
        objectName: "output.reloading"
        visible: root.viewState === "output" && root.controller.isLoading
        running: visible
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        width: 18
        height: 18
    }

    Component {
        id: pending
        ColumnLayout {
            anchors.fill: parent
            objectName: "output.pending"
            spacing: 8
            Item { Layout.fillHeight: true }
            SymbolIcon {
                name: "hourglass"
                color: Theme.textTertiary
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                text: "Task has not produced output yet."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Theme.textTertiary
                Layout.fillWidth: true
                Layout.margins: 16
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: failed
        Flickable {
            anchors.fill: parent
            id: failedScroll
            objectName: "output.failed"
            property bool showPartial: true
            // Opens and closes over 0.15 s, ease-in-out. Closed, the box drops
            // its value view, which opens again collapsed.
            function togglePartial() { showPartial = !showPartial }
            property real partialOpening: showPartial ? 1 : 0
            Behavior on partialOpening {
                enabled: !root.reduceMotion
                NumberAnimation {
                    objectName: "output.failed.partial.animation"
                    duration: 150
                    easing.type: Easing.InOutQuad
                }
            }
            onPartialOpeningChanged: if (partialOpening === 0) root.controller.expansion.setExpanded("partial", false)
            contentHeight: failedColumn.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: failedColumn
                x: 12
                y: 12
                width: failedScroll.width - 24
                spacing: 10
                RowLayout {
                    objectName: "output.failed.banner"
                    spacing: 6
                    SymbolIcon {
                        name: "exclamationmark.triangle.fill"
                        color: Theme.danger
                        Layout.preferredWidth: 11
                        Layout.preferredHeight: 11
                    }
                    Text {
                        text: "Task failed before producing final output."
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                }
                RowLayout {
                    objectName: "output.failed.partial.toggle"
                    visible: root.controller.hasPartial
                    spacing: 6
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "Last partial output"
                    Accessible.onPressAction: failedScroll.togglePartial()
                    Keys.onReturnPressed: failedScroll.togglePartial()
                    Keys.onSpacePressed: failedScroll.togglePartial()
                    SymbolIcon {
                        name: failedScroll.showPartial ? "chevron.down" : "chevron.right"
                        color: Theme.textTertiary
                        Layout.preferredWidth: 9
                        Layout.preferredHeight: 9
                    }
                    Text {
                        text: "Last partial output"
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.textSecondary
                    }
                    TapHandler {
                        onTapped: failedScroll.togglePartial()
                    }
                }
                Rectangle {
                    id: partialBox
                    objectName: "output.failed.partial.value"
                    readonly property bool shown: root.controller.hasPartial
                                                  && (failedScroll.showPartial || failedScroll.partialOpening > 0)
                    visible: shown
                    Layout.fillWidth: true
                    Layout.preferredHeight: ((partialValue.count > 0 ? partialValue.itemAt(0).implicitHeight : 0) + 16)
                                            * failedScroll.partialOpening
                    opacity: failedScroll.partialOpening
                    clip: true
                    radius: 6
                    color: Theme.surface2
                    Repeater {
                        id: partialValue
                        model: partialBox.shown ? 1 : 0
                        delegate: PropValueView {
                            x: 8
                            y: 8
                            width: partialBox.width - 16
                            value: root.controller.partial
                            place: "partial"
                            expansion: root.controller.expansion
                        }
                    }
                }
            }
        }
    }

    Component {
        id: produced
        Flickable {
            anchors.fill: parent
            id: renderer
            objectName: "output.renderer"
            contentHeight: rows.implicitHeight + 24
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Component.onCompleted: root.controller.rendererShown()

            Item {
                objectName: "output.produced"
                width: 1
                height: 1
            }

            Column {
                id: rows
                x: 12
                y: 12
                width: renderer.width - 24
                spacing: 8

                Text {
                    objectName: "output.renderer.empty"
                    visible: root.controller.contentKind === "empty"
                    text: "No output fields."
                    font.pixelSize: 11
                    color: Theme.textTertiary
                }
                Rectangle {
                    objectName: "output.renderer.schemaMissing"
                    visible: root.controller.contentKind === "schemaMissing"
                    width: notice.implicitWidth + 16
                    height: visible ? notice.implicitHeight + 16 : 0
                    radius: 6
                    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.08)
                    RowLayout {
                        id: notice
                        x: 8
                        y: 8
                        spacing: 6
                        SymbolIcon {
                            name: "info.circle"
                            color: Theme.warning
                            Layout.preferredWidth: 10
                            Layout.preferredHeight: 10
                        }
                        Text {
                            text: "Schema descriptor unavailable; rendering unordered JSON."
                            font.pixelSize: 11
                            color: Theme.textTertiary
                        }
                    }
                }

                Repeater {
                    model: root.controller.fieldRows

                    Column {
                        id: field
                        required property var modelData
                        required property int index
                        readonly property bool firstOutOfSchema: modelData.kind === "outOfSchema"
                            && (index === 0 || root.controller.fieldRows[index - 1].kind !== "outOfSchema")
                        width: rows.width
                        spacing: 4

                        Text {
                            visible: field.firstOutOfSchema
                            topPadding: 4
                            text: "OUT OF SCHEMA"
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: Theme.warning
                        }
                        Column {
                            objectName: "output.field." + field.modelData.slug
                            width: parent.width
                            spacing: 4
                            topPadding: 3
                            bottomPadding: 3
                            Accessible.role: Accessible.Grouping
                            Accessible.name: field.modelData.label

                            RowLayout {
                                width: parent.width
                                spacing: 8
                                Text {
                                    text: field.modelData.name
                                    textFormat: Text.PlainText
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: Theme.syntaxProperty
                                }
                                Shared.SymbolButton {
                                    visible: field.modelData.description.length > 0
                                    objectName: "output.field.help." + field.modelData.slug
                                    symbol: "info.circle"
                                    toolTip: field.modelData.description
                                    accessibleName: field.modelData.description
                                }
                                Badge { word: field.modelData.typeWord; filled: true }
                                Badge {
                                    visible: field.modelData.kind === "outOfSchema"
                                    word: "out-of-schema"
                                    tint: Theme.warning
                                }
                                Badge {
                                    visible: field.modelData.missing
                                    word: "not produced"
                                    tint: Theme.warning
                                }
                                Badge {
                                    visible: field.modelData.enumBadge.length > 0
                                    word: field.modelData.enumBadge
                                    tint: field.modelData.enumMatches ? Theme.success : Theme.warning
                                }
                                Item { Layout.fillWidth: true }
                                Shared.SymbolButton {
                                    objectName: "output.copy." + field.modelData.slug
                                    symbol: "doc.on.doc"
                                    accessibleName: "Copy " + field.modelData.name + " value"
                                    onClicked: root.controller.copyField(field.modelData.name)
                                }
                            }
                            PropValueView {
                                visible: field.modelData.hasValue
                                x: 4
                                width: parent.width - 4
                                value: field.modelData.value
                                place: field.modelData.name
                                expansion: root.controller.expansion
                            }
                            Text {
                                visible: !field.modelData.hasValue
                                x: 4
                                text: "not produced"
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                                color: Theme.warning
                            }
                        }
                    }
                }
            }
        }
    }
}
