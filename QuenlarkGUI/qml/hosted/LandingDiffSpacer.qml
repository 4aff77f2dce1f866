import QtQuick

// The room above and below a landing's diff list. A file of its own: the
// diff tab binds its components to its file, and Qt 6.4's ListView makes no
// header or footer of a bound component.
Item {
    width: ListView.view ? ListView.view.width : 0
    height: 14
}
