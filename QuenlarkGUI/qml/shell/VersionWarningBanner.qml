import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts

// The red strip shown while the installed engine is older than the one the
// workbench needs. The upgrade button appears once an upgrader is present.
Rectangle {
    id: banner
    objectName: "quenlarkVersion.banner"
    implicitHeight: row.implicitHeight + 8
    color: Theme.danger

    property string installed
    property string required
    // The upgrader's status line; empty while idle.
    property string statusText: ""
    property bool upgradeAvailable: false
    property bool upgrading: false
    signal upgrade()
    signal cancelUpgrade()

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8

        SymbolIcon {
            implicitWidth: 14
            implicitHeight: 14
            name: "exclamationmark.triangle.fill"
            color: Theme.textOnFill
        }
        Label {
            objectName: "quenlarkVersion.message"
            text: "Quenlark " + banner.installed + " is too old \u2014 update to \u2265 " + banner.required + "."
            textFormat: Text.PlainText
            color: Theme.textOnFill
            font.pixelSize: 12
            font.weight: Font.DemiBold
            maximumLineCount: 1
        }
        Label {
            visible: banner.statusText !== ""
            text: "\u00B7 " + banner.statusText
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.9)
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Item {
            Layout.fillWidth: banner.statusText === ""
            Layout.minimumWidth: 8
        }
        AbstractButton {
            objectName: "quenlarkVersion.upgradeButton"
            visible: banner.upgradeAvailable
            enabled: !banner.upgrading
            onClicked: banner.upgrade()
            padding: 0
            contentItem: Row {
                spacing: 4
                leftPadding: 10
                rightPadding: 10
                topPadding: 3
                bottomPadding: 3
                BusyIndicator {
                    visible: banner.upgrading
                    running: banner.upgrading
                    width: 12
                    height: 12
                }
                Label {
                    text: banner.upgrading ? "Updating\u2026" : "Update"
                    color: Theme.textOnFill
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, banner.upgrading ? 0.15 : 0.22)
            }
        }
        AbstractButton {
            objectName: "quenlarkVersion.cancelUpgradeButton"
            visible: banner.upgrading
            onClicked: banner.cancelUpgrade()
            padding: 0
            contentItem: Label {
                leftPadding: 10
                rightPadding: 10
                topPadding: 3
                bottomPadding: 3
                text: "Cancel"
                color: Theme.textOnFill
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.22)
            }
        }
    }
}
