/*
 * Turns the first failure of a streak into an error toast; the m_failing flag mutes later ones
 * until succeeded() clears it.
 */
#include "notifications/SaveFailureNotice.h"

namespace Quenlark {

SaveFailureNotice::SaveFailureNotice(AppNotifications *notifications, QString what, Retry retry)
    : m_notifications(notifications), m_what(std::move(what)), m_retry(retry) {}

void SaveFailureNotice::failed(const QString &reason) {
    if (m_failing)
        return;
    // Set before the null check, so failing() reports the streak even when no notifications object
    // is left to show it.
    m_failing = true;
    if (!m_notifications)
        return;
    QString message = reason.trimmed();
    if (!message.isEmpty() && !message.endsWith(u'.'))
        message += u'.';
    message += message.isEmpty() ? QString() : QStringLiteral(" ");
    message += m_retry == Retry::nextChange ? QStringLiteral("It is saved again with the next change.")
                                            : QStringLiteral("The edits are kept: save again to write them.");
    m_notifications->show(m_what + QStringLiteral(" not saved"), message, GUINotificationLevel::error);
}

} // namespace Quenlark
