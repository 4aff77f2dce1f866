import QtQuick
import Quenlark.Workspaces

// A daemon-backed terminal not attached yet (or at all): its status panel.
NativeTerminalStatusView {
    required property WorkspaceSurfaceController controller

    title: controller.statusTitle
    message: controller.statusMessage
}
