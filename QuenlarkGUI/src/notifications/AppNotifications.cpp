/*
 * Keeps a short stack of in-app toasts, exposes it to views as a list model and can pass a message
 * on to the desktop while the app is inactive. Two lists hold the same toasts in opposite order,
 * oldest first in m_toasts and newest first in the model, so removals go by id and both must
 * change together. Each toast with a positive duration gets a timer under its id, which leads back
 * to dismiss().
 */
#include "notifications/AppNotifications.h"

#include "foundation/SoftAssert.h"
#include "notifications/DesktopNotificationSender.h"
#include "notifications/ToastTimers.h"

#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <cmath>

namespace Quenlark {

int ToastListModel::rowCount(const QModelIndex &parent) const {
    // A flat list has no rows below an item, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ToastListModel::data(const QModelIndex &index, int role) const {
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const GUIToast &toast = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole: return toast.id;
    case TitleRole: return toast.title;
    case MessageRole: return toast.message;
    case LevelRole: return QString::fromUtf8(notificationLevelName(toast.level));
    case SymbolRole: return QString::fromUtf8(notificationLevelSymbol(toast.level));
    case AccentRole: return QString::fromUtf8(notificationLevelAccent(toast.level));
    default: return {};
    }
}

QHash<int, QByteArray> ToastListModel::roleNames() const {
    return {{IdRole, "toastId"},  {TitleRole, "title"},   {MessageRole, "message"},
            {LevelRole, "level"}, {SymbolRole, "symbol"}, {AccentRole, "accent"}};
}

void ToastListModel::prepend(const GUIToast &toast) {
    // Qt needs the begin and end calls around the change itself, or attached views lose track of
    // the rows.
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), toast);
    endInsertRows();
}

void ToastListModel::removeId(const QString &id) {
    // The row has to be known before the erase, because it is announced first. An unknown id
    // changes nothing and emits no signal.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) {
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
            endRemoveRows();
            return;
        }
    }
}

// Without timers the event loop ones are used; without a sender, native posting is simply skipped
// in show().
AppNotifications::AppNotifications(std::unique_ptr<NativeNotificationSending> sender,
                                   std::unique_ptr<ToastTimers> timers, QObject *parent)
    : QObject(parent), m_sender(std::move(sender)),
      m_timers(timers ? std::move(timers) : std::make_unique<EventLoopToastTimers>()), m_model(this) {
    // Only a GUI application reports an active state. Under a plain QCoreApplication the cast
    // gives null and the flag changes only through setAppActive().
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_isAppActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setAppActive(state == Qt::ApplicationActive); });
    }
}

AppNotifications::~AppNotifications() = default;

void AppNotifications::setAppActive(bool active) {
    if (m_isAppActive == active)
        return;
    m_isAppActive = active;
    emit isAppActiveChanged();
}

void AppNotifications::show(const QString &title, const QString &message, GUINotificationLevel level, bool postNative,
                            double durationSeconds) {
    const QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty())
        return;
    const QString trimmedMessage = message.trimmed();
    // At most three toasts stay. With A, B and C showing, adding D drops A: m_toasts becomes B, C,
    // D and the model shows D, C, B. The id is copied first because the erase destroys the toast
    // that holds it, and its timer is cancelled so that it does not fire for a toast already gone.
    if (m_toasts.size() >= 3) {
        const QString oldest = m_toasts.front().id;
        m_timers->cancel(oldest);
        m_toasts.erase(m_toasts.begin());
        m_model.removeId(oldest);
    }
    GUIToast toast{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), trimmedTitle, trimmedMessage, level};
    m_toasts.push_back(toast);
    m_model.prepend(toast);
    scheduleDismissal(toast.id, durationSeconds);
    // The toast is shown in any case; the desktop message is extra and goes out only while the app
    // is inactive.
    if (postNative && !m_isAppActive && m_sender)
        m_sender->postNotification(trimmedTitle, trimmedMessage);
}

void AppNotifications::show(const QString &title, const QString &message, const QString &level) {
    // An unrecognised level name becomes info, so the message still appears.
    show(title, message, notificationLevelFromName(level.toStdString()).value_or(GUINotificationLevel::info));
}

void AppNotifications::scheduleDismissal(const QString &id, double durationSeconds) {
    // Written as a negation so that NaN is caught along with zero and negative values. Such a
    // toast has no timer and stays until it is dismissed or pushed out by newer ones.
    if (!(durationSeconds > 0))
        return;
    // Rounded to whole milliseconds: 2.5 seconds become 2500.
    const auto after = std::chrono::milliseconds(static_cast<long long>(std::llround(durationSeconds * 1000.0)));
    // The guarded pointer turns null when this object is destroyed, so a callback that runs later
    // does nothing.
    QPointer<AppNotifications> self(this);
    m_timers->start(id, after, [self, id] {
        if (self)
            self->dismiss(id);
    });
}

void AppNotifications::dismiss(const QString &id) {
    m_timers->cancel(id);
    const auto before = m_toasts.size();
    std::erase_if(m_toasts, [&id](const GUIToast &toast) { return toast.id == id; });
    // The model is touched only if a toast was really removed, so dismissing the same id twice has
    // no further effect on the list.
    if (m_toasts.size() != before)
        m_model.removeId(id);
}

} // namespace Quenlark
