#include "remote/RemoteModeStatus.h"

namespace Quenlark {

QString remoteModePhaseName(RemoteModePhase phase) {
    switch (phase) {
    case RemoteModePhase::bootBlocked: return QStringLiteral("bootBlocked");
    case RemoteModePhase::slowBoot: return QStringLiteral("slowBoot");
    case RemoteModePhase::stalledBoot: return QStringLiteral("stalledBoot");
    case RemoteModePhase::whitelistDenied: return QStringLiteral("whitelistDenied");
    case RemoteModePhase::error: return QStringLiteral("error");
    case RemoteModePhase::disabled: return QStringLiteral("disabled");
    case RemoteModePhase::signedOut: return QStringLiteral("signedOut");
    case RemoteModePhase::signingIn: return QStringLiteral("signingIn");
    case RemoteModePhase::active: return QStringLiteral("active");
    case RemoteModePhase::reconnecting: return QStringLiteral("reconnecting");
    }
    return {};
}

bool isRemoteShellPhase(RemoteModePhase phase) {
    switch (phase) {
    case RemoteModePhase::bootBlocked:
    case RemoteModePhase::slowBoot:
    case RemoteModePhase::stalledBoot:
    case RemoteModePhase::active:
    case RemoteModePhase::reconnecting: return true;
    default: return false;
    }
}

RemoteStatusRow remoteStatusRow(RemoteModePhase phase, const QString &message) {
    const QString amber = QStringLiteral("#FBBF24");
    const QString warning = QStringLiteral("#F87171");
    const QString tertiary = QStringLiteral("#73FFFFFF");
    const QString download = QStringLiteral("icloud.and.arrow.down");
    switch (phase) {
    case RemoteModePhase::bootBlocked:
        return {QStringLiteral("Connecting\u2026"), download, amber, QStringLiteral("signOut"),
                QStringLiteral("booting")};
    case RemoteModePhase::slowBoot:
        return {QStringLiteral("This is taking longer than expected\u2026"), download, amber, QStringLiteral("signOut"),
                QStringLiteral("booting")};
    case RemoteModePhase::stalledBoot:
        return {QStringLiteral("Still connecting \u2014 tap to cancel"), download, warning, QStringLiteral("cancel"),
                QStringLiteral("booting")};
    case RemoteModePhase::whitelistDenied:
        return {QStringLiteral("Access denied: ") + message, QStringLiteral("exclamationmark.icloud"), warning,
                QStringLiteral("signIn"), QStringLiteral("none")};
    case RemoteModePhase::error:
        return {QStringLiteral("Error: ") + message, QStringLiteral("exclamationmark.icloud"), warning,
                QStringLiteral("signIn"), QStringLiteral("none")};
    case RemoteModePhase::disabled:
    case RemoteModePhase::signedOut:
        return {QStringLiteral("Signed out"), QStringLiteral("icloud.slash"), tertiary, QStringLiteral("signIn"),
                QStringLiteral("none")};
    case RemoteModePhase::signingIn:
        return {QStringLiteral("Signing in\u2026"), download, amber, QStringLiteral("signIn"), QStringLiteral("none")};
    case RemoteModePhase::active:
        // `message`: a shape the service refuses ("<table>: <status> …").
        if (!message.isEmpty())
            return {QStringLiteral("sync failing: ") + message, QStringLiteral("exclamationmark.icloud"), warning,
                    QStringLiteral("signOut"), QStringLiteral("connected")};
        return {QStringLiteral("Signed in"), QStringLiteral("checkmark.icloud.fill"), QStringLiteral("#34D399"),
                QStringLiteral("signOut"), QStringLiteral("connected")};
    case RemoteModePhase::reconnecting:
        return {QStringLiteral("Reconnecting\u2026"), download, amber, QStringLiteral("signOut"),
                QStringLiteral("connected")};
    }
    return {};
}

} // namespace Quenlark
