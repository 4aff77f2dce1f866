import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A change of the dashboard: working-copy or plain marker, the description
// (or the id), the first 12 characters of the id, the author and the
// bookmarks, and "WC" for the working copy. Clicking it opens the change.
Shared.SummaryRowFrame {
    id: row
    property var change: ({})
    signal opened()

    objectName: "vcsDashboard.change." + (change.id || "")
    symbol: change.isWorkingCopy ? "pencil.circle.fill" : "circle.fill"
    iconColor: change.isWorkingCopy ? Theme.warning : Theme.accent
    iconSize: 10
    title: change.title || ""
    onClicked: row.opened()

    Shared.DetailText {
        mono: true
        text: row.change.shortId || ""
    }
    Shared.DetailText {
        text: row.change.author || ""
    }
    Shared.DetailText {
        font.weight: Font.Medium
        tint: Theme.accent
        text: row.change.bookmarks || ""
    }

    trailing: Rectangle {
        visible: row.change.isWorkingCopy === true
        implicitWidth: visible ? wc.implicitWidth + 12 : 0
        implicitHeight: wc.implicitHeight + 4
        radius: 4
        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.12)
        Text {
            id: wc
            anchors.centerIn: parent
            text: "WC"
            color: Theme.warning
            font.pixelSize: 9
            font.bold: true
        }
    }
}
