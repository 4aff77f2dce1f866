import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// The one text button. By default a tinted chip: symbol and title in the
// tint, on the tint at `fillOpacity` with a border at `borderOpacity`. A
// screen that wants another surface gives `fill` (and `hoverFill`,
// `pressedFill`, `borderColor`, `hoverBorderColor`): a solid colour for the
// approve and deny buttons, the raised surface, the input colour, or
// transparent for a bare text button (`underlineOnHover`). `chipHeight` 0
// sizes it by its label and the vertical padding; `alignment` Qt.AlignLeft
// puts the label at the left padding (full-width action rows), and
// `stretchTitle` lets the title take the whole width and height and centre
// itself in them (a text button as wide as its column). A title too
// long for the width it is given is elided. Disabled buttons keep their label
// and take `disabledOpacity`; `busy` shows a small spinner before the label.
// Like every control here it takes the keyboard by Tab, is pressed by Return,
// Enter or Space, and is spoken by its title (or `accessibleName`).
T.AbstractButton {
    id: chip
    property string symbol
    property string title
    property string accessibleName
    property string tintName: "accent"
    property color tint: Theme[tintName]
    property real fillOpacity: 0.14
    property real borderOpacity: 0.35
    property real disabledOpacity: 0.55
    property int chipHeight: 26
    property int symbolSize: 10
    property int titleSize: 11
    property int titleWeight: Font.Medium
    property int cornerRadius: 6
    property color fill: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)
    property color hoverFill: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity + 0.06)
    property color pressedFill: hoverFill
    property color borderColor: Qt.rgba(tint.r, tint.g, tint.b, borderOpacity)
    property color hoverBorderColor: borderColor
    property bool underlineOnHover: false
    property int alignment: Qt.AlignHCenter
    property bool stretchTitle: false
    property bool busy: false
    property int busySize: 10
    property string helpText

    readonly property bool showsSymbol: symbol !== "" && !busy
    readonly property int leadingWidth: (busy ? busySize + spacing : 0) + (showsSymbol ? symbolSize + spacing : 0)

    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    spacing: 4
    implicitWidth: leftPadding + rightPadding + leadingWidth + titleText.implicitWidth
    implicitHeight: chipHeight > 0 ? chipHeight : label.implicitHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : disabledOpacity
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName !== "" ? accessibleName : title
    T.ToolTip.visible: hovered && helpText !== ""
    T.ToolTip.text: helpText
    T.ToolTip.delay: 600

    background: Rectangle {
        readonly property bool lit: chip.hovered && chip.enabled
        readonly property color edge: lit ? chip.hoverBorderColor : chip.borderColor
        radius: chip.cornerRadius
        color: chip.pressed ? chip.pressedFill : (lit ? chip.hoverFill : chip.fill)
        border.width: chip.visualFocus ? 2 : (edge.a > 0 ? 1 : 0)
        border.color: chip.visualFocus ? chip.tint : edge
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: label
            anchors.horizontalCenter: chip.alignment === Qt.AlignLeft || chip.stretchTitle ? undefined : parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            spacing: chip.spacing
            T.BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.busy
                running: visible
                width: chip.busySize
                height: chip.busySize
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.showsSymbol
                width: chip.symbolSize
                height: chip.symbolSize
                name: chip.symbol
                color: chip.tint
            }
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                width: chip.stretchTitle ? Math.max(0, chip.availableWidth - chip.leadingWidth)
                                         : Math.max(0, Math.min(implicitWidth, chip.availableWidth - chip.leadingWidth))
                height: chip.stretchTitle ? chip.availableHeight : implicitHeight
                horizontalAlignment: chip.stretchTitle ? Text.AlignHCenter : Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                text: chip.title
                color: chip.tint
                elide: Text.ElideRight
                font.pixelSize: chip.titleSize
                font.weight: chip.titleWeight
                font.underline: chip.underlineOnHover && (chip.hovered || chip.visualFocus)
            }
        }
    }
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
