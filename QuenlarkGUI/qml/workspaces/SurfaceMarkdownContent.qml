import QtQuick
import Quenlark.Surfaces
import Quenlark.Workspaces

// A markdown surface's content: the file its controller names.
MarkdownSurfaceView {
    required property WorkspaceSurfaceController controller

    surfaceId: controller.surfaceId
    filePath: controller.markdownFilePath
    onFocusRequested: controller.focus()
}
