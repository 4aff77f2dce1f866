import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// A plain text button in the accent colour ("Retry", "Load Nodes", the
// settings screen's links, a banner's actions), grey when disabled and
// underlined while it has the keyboard; Return, Enter or Space presses it.
// `tint` gives another colour, `disabledTint` and `disabledOpacity` the
// disabled look, `fontFamily` another face (the monospace "[expand]").
// `bannerStyle`: a banner's action, demi-bold with 4 points either side,
// at 85 % while hovered or pressed, its own tint at 40 % when disabled, and
// framed rather than underlined while it has the keyboard.
T.AbstractButton {
    id: link
    property bool bannerStyle: false
    property int pixelSize: 11
    property bool bold: false
    property int weight: bold ? Font.Bold : (bannerStyle ? Font.DemiBold : Font.Medium)
    property color tint: Theme.accent
    property color disabledTint: bannerStyle ? tint : Theme.textSecondary
    property real disabledOpacity: bannerStyle ? 0.4 : 1
    property real hoverOpacity: bannerStyle ? 0.85 : 0.8
    property real pressedOpacity: bannerStyle ? 0.85 : 0.7
    property string accessibleName
    property string fontFamily
    // The height beyond the text's line (none for a link set in running text).
    property int verticalSpace: 4
    implicitWidth: label.implicitWidth + leftPadding + rightPadding + (bannerStyle ? 8 : 0)
    implicitHeight: label.implicitHeight + verticalSpace
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName !== "" ? accessibleName : text
    HoverHandler { cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    contentItem: Text { // qmllint disable deferred-property-id
        id: label
        text: link.text
        color: link.enabled ? link.tint : link.disabledTint
        opacity: !link.enabled ? link.disabledOpacity : (link.down ? link.pressedOpacity : (link.hovered ? link.hoverOpacity : 1))
        Binding on font.family {
            when: link.fontFamily !== ""
            value: link.fontFamily
        }
        font.pixelSize: link.pixelSize
        font.weight: link.weight
        font.underline: link.visualFocus && !link.bannerStyle
        horizontalAlignment: link.bannerStyle ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
    // A banner's action shows the keyboard with a thin frame.
    background: Rectangle {
        color: "transparent"
        radius: 3
        border.width: link.bannerStyle && link.activeFocus ? 1 : 0
        border.color: Theme.accent
    }
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
