import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A level filter: "All" (value "") and the four levels. `allTitle` names the
// no-filter choice.
ComboBox {
    id: picker
    property string value: ""
    property string allTitle: "All"
    signal picked(string value)
    implicitWidth: 110
    implicitHeight: 26
    font.pixelSize: 12
    textRole: "title"
    valueRole: "level"
    model: [
        { title: allTitle, level: "" },
        { title: "Debug", level: "debug" },
        { title: "Info", level: "info" },
        { title: "Warning", level: "warning" },
        { title: "Error", level: "error" }
    ]
    currentIndex: Math.max(0, indexOfValue(value))
    onActivated: picked(currentValue)
    Accessible.name: "Level"
}
