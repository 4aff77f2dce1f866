import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A multi-line plain text editor of the hosted screens, in its own scroll
// view on the input fill with a hairline outline. Tab leaves it.
Controls.ScrollView {
    id: view
    property alias text: area.text
    property alias area: area
    property int radius: 6
    property int inset: 6
    // The user changed the text.
    signal edited()

    clip: true
    background: Rectangle {
        radius: view.radius
        color: Theme.inputBackground
        border.width: 1
        border.color: area.activeFocus ? Qt.rgba(76 / 255, 141 / 255, 1, 0.5) : Theme.border
    }
    Controls.TextArea {
        id: area
        padding: view.inset
        font.pixelSize: 12
        color: Theme.textPrimary
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        selectByMouse: true
        KeyNavigation.priority: KeyNavigation.BeforeItem
        Keys.onTabPressed: event => { nextItemInFocusChain(true).forceActiveFocus(); event.accepted = true }
        Keys.onBacktabPressed: event => { nextItemInFocusChain(false).forceActiveFocus(); event.accepted = true }
        background: null
        onTextChanged: if (activeFocus) view.edited()
    }
}
