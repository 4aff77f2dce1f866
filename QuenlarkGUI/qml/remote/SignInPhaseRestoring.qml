import QtQuick

// A stored session is being checked.
ProgressRow {
    text: qsTr("Checking session…")
}
