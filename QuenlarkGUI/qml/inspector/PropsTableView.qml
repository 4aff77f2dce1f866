pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// A node's props: one row per name in the given order with its value, an
// open-prompt button on prompt-like names when the host can open prompts,
// and a copy button. Up and Down walk the rows; Return or Space opens or
// closes the row's value, or copies it when it doesn't open. Within a
// scroll area (`viewport`) a row's content is built when it first comes
// near the visible part and then kept; until then the row holds one line.
Item {
    id: table

    // [{name, value, summary, showsOpenPrompt}]
    property var rows: []
    property bool hasKeys: rows.length > 0
    property var expansion: null
    // The scroll area the table sits in; without one every row is built.
    property Flickable viewport: null
    // How far beyond the visible part rows are built ahead.
    property real buildAhead: 160
    signal copyRequested(string name)
    signal openPromptRequested()

    implicitHeight: hasKeys ? list.implicitHeight : empty.implicitHeight + 16

    // A row not built yet stands one line of its name high.
    FontMetrics {
        id: lineMetrics
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
    }

    Text {
        id: empty
        objectName: "inspector.props.empty"
        visible: !table.hasKeys
        y: 8
        width: parent.width
        text: "No props"
        font.pixelSize: 11
        color: Theme.textTertiary
    }

    Column {
        id: list
        objectName: "inspector.props.table"
        visible: table.hasKeys
        width: parent.width
        spacing: 6

        Repeater {
            id: rowRepeater
            model: table.rows

            Item {
                id: row
                required property var modelData
                required property int index
                objectName: "inspector.props.row." + modelData.name
                width: list.width
                height: builtContent ? builtContent.implicitHeight : Math.ceil(lineMetrics.height) + 2
                activeFocusOnTab: true
                Accessible.role: Accessible.Grouping
                Accessible.name: modelData.name + ", " + modelData.summary

                // Near the visible part of the viewport (the dependencies
                // named first move the row or the view).
                readonly property bool nearView: {
                    const view = table.viewport
                    if (!view || !view.contentItem)
                        return true
                    void (view.contentY + view.height + view.contentHeight + row.y + row.height + table.y)
                    const top = row.mapToItem(view.contentItem, 0, 0).y
                    return top + row.height >= view.contentY - table.buildAhead
                        && top <= view.contentY + view.height + table.buildAhead
                }
                // Once built, a row stays built while the table shows it. A
                // new row is judged once the column has placed it.
                property bool built: false
                onNearViewChanged: if (nearView && placed) built = true
                onActiveFocusChanged: if (activeFocus) built = true
                property bool placed: false
                // The row's content and its value, once built.
                readonly property Item builtContent: content.count > 0 ? content.itemAt(0) : null
                property PropValueView valueView: null
                // The last new row places them all at once, so the rows in
                // view are built before the next frame.
                Component.onCompleted: if (index === rowRepeater.count - 1) list.forceLayout()
                Connections {
                    target: list
                    enabled: !row.built
                    function onPositioningComplete() {
                        row.placed = true
                        if (row.nearView)
                            row.built = true
                    }
                }

                function focusRow(at) {
                    const next = rowRepeater.itemAt(at)
                    if (next)
                        next.forceActiveFocus(Qt.TabFocusReason)
                }
                function activate() {
                    built = true
                    if (!row.valueView.toggle())
                        table.copyRequested(row.modelData.name)
                }
                Keys.onUpPressed: focusRow(index - 1)
                Keys.onDownPressed: focusRow(index + 1)
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()
                Keys.onSpacePressed: activate()

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -2
                    visible: row.activeFocus
                    color: "transparent"
                    radius: 4
                    border.width: 1
                    border.color: Theme.accent
                }

                // A repeater of one: Qt 6.4's Loader makes no component
                // bound to this file.
                Repeater {
                    id: content
                    model: row.built ? 1 : 0
                    delegate: RowLayout {
                        objectName: "inspector.props.rowContent"
                        width: row.width
                        spacing: 8
                        Component.onCompleted: row.valueView = rowValue

                        Text {
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Theme.syntaxProperty
                            Layout.minimumWidth: 60
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                            Accessible.name: "Property " + row.modelData.name
                        }
                        PropValueView {
                            id: rowValue
                            value: row.modelData.value
                            place: row.modelData.name
                            expansion: table.expansion
                            // The rest of the row, whatever the value's length:
                            // the buttons keep their place.
                            Layout.fillWidth: true
                            Layout.preferredWidth: 0
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                        }
                        Shared.SymbolButton {
                            visible: row.modelData.showsOpenPrompt
                            objectName: "inspector.props.openPrompt." + row.modelData.name
                            symbol: "arrow.up.right.square"
                            tint: Theme.accent
                            size: 10
                            toolTip: "Open prompts"
                            accessibleName: "Open prompt page"
                            Layout.alignment: Qt.AlignTop
                            onClicked: table.openPromptRequested()
                        }
                        Shared.SymbolButton {
                            objectName: "inspector.props.copy." + row.modelData.name
                            symbol: "doc.on.doc"
                            accessibleName: "Copy " + row.modelData.name + " value"
                            Layout.alignment: Qt.AlignTop
                            onClicked: table.copyRequested(row.modelData.name)
                        }
                    }
                }
            }
        }
    }
}
