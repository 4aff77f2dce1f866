import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// The empty and error states of the data screens: a symbol, a message and,
// when `actionTitle` is set, a plain accent button.
Column {
    id: state
    property string symbol
    property color symbolColor: Theme.textTertiary
    property int symbolSize: 24
    property string message
    property color messageColor: Theme.textTertiary
    property int messageSize: 12
    property string actionTitle
    property string actionObjectName
    signal actionTriggered()

    spacing: 8
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: state.symbolSize
        height: state.symbolSize
        name: state.symbol
        color: state.symbolColor
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 520)
        horizontalAlignment: Text.AlignHCenter
        text: state.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: state.messageColor
        font.pixelSize: state.messageSize
    }
    Controls.AbstractButton {
        id: action
        objectName: state.actionObjectName
        anchors.horizontalCenter: parent.horizontalCenter
        visible: state.actionTitle !== ""
        implicitWidth: actionText.implicitWidth + 16
        implicitHeight: 24
        focusPolicy: Qt.StrongFocus
        onClicked: state.actionTriggered()
        Keys.onReturnPressed: clicked()
        contentItem: Text { // qmllint disable deferred-property-id
            id: actionText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: state.actionTitle
            color: Theme.accent
            font.pixelSize: 12
            font.underline: action.visualFocus
        }
        background: null
    }
}
