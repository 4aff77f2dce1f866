pragma Singleton
import QtQuick
import Quenlark.Theme

// The colours of log levels in the diagnostics views: debug tertiary text,
// info, warning and error their theme colours.
QtObject {
    function of(level) {
        switch (level) {
        case "info": return Theme.info
        case "warning": return Theme.warning
        case "error": return Theme.danger
        default: return Theme.textTertiary
        }
    }
    function tone(tone) {
        switch (tone) {
        case "good": return Theme.success
        case "warning": return Theme.warning
        case "danger": return Theme.danger
        default: return Theme.textSecondary
        }
    }
    function withAlpha(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }
}
