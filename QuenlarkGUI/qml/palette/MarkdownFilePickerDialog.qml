import QtQuick
import QtQuick.Dialogs
import Quenlark.Palette

// The window's "Open Markdown File" panel: one file, Markdown only, opened on
// the folder the picker names whenever the picker has a request.
FileDialog {
    id: dialog
    objectName: "markdownFilePicker.dialog"

    property MarkdownFilePicker picker: null

    title: picker ? picker.title : ""
    fileMode: FileDialog.OpenFile
    nameFilters: picker ? picker.nameFilters : []
    currentFolder: picker ? picker.folder : ""
    onAccepted: if (picker) picker.accept(selectedFile)
    onRejected: if (picker) picker.cancel()

    Connections {
        target: dialog.picker
        function onRequestChanged() {
            if (dialog.picker.active)
                dialog.open()
        }
    }
}
