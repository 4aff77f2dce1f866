import QtQuick
import Quenlark.Workspaces

// A surface whose start was interrupted: the placeholder that opens it again.
SurfaceStartPlaceholder {
    required property WorkspaceSurfaceController controller

    title: controller.statusTitle
    message: controller.statusMessage
    focused: controller.focused
    onReopenRequested: controller.reopen()
}
