import QtQuick
import Quenlark.Surfaces
import Quenlark.Workspaces

// A browser surface's content, at the address its controller keeps.
BrowserSurfaceView {
    required property WorkspaceSurfaceController controller

    surfaceId: controller.surfaceId
    storedAddress: controller.browserAddress
    workspace: controller.workspace
    onFocusRequested: controller.focus()
}
