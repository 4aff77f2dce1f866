import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme

// A list-and-detail screen: the 48 px header bar (title, optional subtitle,
// then the page's own header items at the right), optional banners, and the
// body: the list column beside the detail column, or in their place the
// loading, empty or error state. The page lays out only what every such
// screen shares; the list itself (a ListView with its delegate, keys and
// header) stays in the screen's own file, so its delegates are created in the
// context they are written in, and each screen walks its list with its view
// model's shared list keys (controls/KeyboardList).
//
// Properties:
//   title: string                the header's title (15 px, bold)
//   subtitle: string             a monospace line under the title; none when ""
//   subtitleObjectName: string   the subtitle's objectName
//   headerItems: list<Item>      laid out in the header row after the spacer
//                                (spacing 8, 20 px side margins; Layout.* apply)
//   banners: list<Item>          stacked between the header and the body
//                                (Layout.fillWidth / Layout.preferredHeight apply)
//   contentState: string         "list" (default) shows the columns; "loading",
//                                "empty" and "error" show that state in their place
//   loadingText, loadingObjectName          the loading state's line
//   emptyText, emptySymbol, emptyObjectName the empty state (EmptyState)
//   error: string, retryObjectName: string  the standard error state: a warning,
//                                the error and "Retry", which emits retry()
//   errorView: list<Item>        a screen's own error state, shown instead of
//                                the standard one (anchor it to its parent)
//   list: list<Item>             the list column's content (anchor it to fill)
//   listWidth: int               the list column's width (300); ignored without detail
//   listColor: color             the list column's fill (Theme.surface2)
//   listColumnObjectName: string the list column's objectName
//   hasDetail: bool              false: the list column takes the whole width
//   detail: list<Item>           laid out right of the list column and its 1 px
//                                divider (give it Layout.fillWidth/fillHeight)
// Signals:
//   retry()                      "Retry" of the standard error state
Rectangle {
    id: page
    color: Theme.surface1

    property string title
    property string subtitle
    property string subtitleObjectName
    property alias headerItems: headerRow.data
    property alias banners: bannerColumn.data

    property string contentState: "list"
    property string loadingText
    property string loadingObjectName
    property string emptyText
    property string emptySymbol
    property string emptyObjectName
    property string error
    property string retryObjectName
    property alias errorView: customError.data

    property alias list: listColumn.data
    property int listWidth: 300
    property color listColor: Theme.surface2
    property string listColumnObjectName
    property bool hasDetail: true
    property alias detail: columns.data

    signal retry()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                Column {
                    spacing: 2
                    Text {
                        text: page.title
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        objectName: page.subtitleObjectName
                        visible: page.subtitle !== ""
                        text: page.subtitle
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        ColumnLayout {
            id: bannerColumn
            Layout.fillWidth: true
            // A nested layout fills by default; banners take only their height.
            Layout.fillHeight: false
            spacing: 0
        }

        // The body: the columns, or a state in their place.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: page.loadingObjectName
                anchors.centerIn: parent
                visible: page.contentState === "loading"
                spacing: 10
                Controls.BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.loadingText
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }

            EmptyState {
                objectName: page.emptyObjectName
                anchors.fill: parent
                visible: page.contentState === "empty"
                message: page.emptyText
                symbol: page.emptySymbol
            }

            // The standard error state.
            Item {
                anchors.fill: parent
                visible: page.contentState === "error" && customError.children.length === 0
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 520)
                    spacing: 12
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 28
                        height: 28
                        name: "exclamationmark.triangle"
                        color: Theme.warning
                    }
                    Text {
                        width: parent.width
                        text: page.error
                        color: Theme.textSecondary
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Controls.AbstractButton {
                        id: retryButton
                        objectName: page.retryObjectName
                        anchors.horizontalCenter: parent.horizontalCenter
                        focusPolicy: Qt.StrongFocus
                        padding: 4
                        onClicked: page.retry()
                        Keys.onReturnPressed: page.retry()
                        Keys.onEnterPressed: page.retry()
                        contentItem: Text {
                            text: "Retry"
                            color: Theme.accent
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            font.underline: retryButton.visualFocus
                        }
                    }
                }
            }

            Item {
                id: customError
                anchors.fill: parent
                visible: page.contentState === "error"
            }

            RowLayout {
                id: columns
                anchors.fill: parent
                visible: page.contentState === "list"
                spacing: 0

                Rectangle {
                    id: listColumn
                    objectName: page.listColumnObjectName
                    Layout.preferredWidth: page.listWidth
                    Layout.fillWidth: !page.hasDetail
                    Layout.fillHeight: true
                    color: page.listColor
                }
                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    visible: page.hasDetail
                    color: Theme.border
                }
            }
        }
    }
}
