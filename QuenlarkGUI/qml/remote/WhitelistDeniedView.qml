import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// Shown when the service has not granted this account access. No button:
// a new sign-in needs a sign-out first.
ColumnLayout {
    id: root
    objectName: "auth.whitelist.root"

    property string message

    spacing: 12

    Item {
        implicitHeight: 8
    }
    RemoteSymbol {
        name: "lock.shield.fill"
        size: 48
        color: Theme.lockedNotice
        Layout.alignment: Qt.AlignHCenter
        Accessible.ignored: true
    }
    Label {
        text: qsTr("Access not yet granted")
        color: Qt.rgba(1, 1, 1, 0.88)
        font.pixelSize: 20
        font.weight: Font.DemiBold
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        objectName: "auth.whitelist.message"
        text: root.message
        color: Qt.rgba(1, 1, 1, 0.60)
        font.pixelSize: 12
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
    }
    Label {
        text: qsTr("Contact your Quenlark administrator to request access.")
        color: Qt.rgba(1, 1, 1, 0.60)
        font.pixelSize: 12
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
    }
}
