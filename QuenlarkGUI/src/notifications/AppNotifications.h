#pragma once
// AppNotifications: the application's toasts. At most three on screen, each
// dismissed after its own duration or by hand; a toast can also be mirrored to
// a desktop notification while the application is not the active one. Every
// screen reports outcomes through show(); the toast overlay lists the model
// (newest first). Titles and messages are plain text. Main thread.

#include "notifications/GUINotificationLevel.h"
#include "notifications/NativeNotificationSending.h"
#include "notifications/ToastTimers.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace Quenlark {

struct GUIToast {
    QString id; // a fresh UUID text
    QString title;
    QString message;
    GUINotificationLevel level = GUINotificationLevel::info;
    friend bool operator==(const GUIToast &, const GUIToast &) = default;
};

// The toasts shown, newest first.
class ToastListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, MessageRole, LevelRole, SymbolRole, AccentRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void prepend(const GUIToast &toast);
    void removeId(const QString &id);

private:
    std::vector<GUIToast> m_rows;
};

class AppNotifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppNotifications is created by the application")
    Q_PROPERTY(QAbstractListModel *toastModel READ toastModel CONSTANT)
    Q_PROPERTY(bool isAppActive READ isAppActive NOTIFY isAppActiveChanged)

public:
    // `sender` may be null (no desktop notifications); `timers` null means
    // timers on the event loop. `isAppActive` follows the application's state
    // when a QGuiApplication runs.
    AppNotifications(std::unique_ptr<NativeNotificationSending> sender, std::unique_ptr<ToastTimers> timers = {},
                     QObject *parent = nullptr);
    ~AppNotifications() override;

    void show(const QString &title, const QString &message, GUINotificationLevel level, bool postNative = false,
              double durationSeconds = 5.0);
    Q_INVOKABLE void show(const QString &title, const QString &message, const QString &level = QStringLiteral("info"));
    Q_INVOKABLE void dismiss(const QString &id);

    // Oldest first.
    const std::vector<GUIToast> &toasts() const { return m_toasts; }
    QAbstractListModel *toastModel() { return &m_model; }
    bool isAppActive() const { return m_isAppActive; }
    void setAppActive(bool active);
    ToastTimers &timers() { return *m_timers; }

signals:
    void isAppActiveChanged();

private:
    void scheduleDismissal(const QString &id, double durationSeconds);

    std::unique_ptr<NativeNotificationSending> m_sender;
    std::unique_ptr<ToastTimers> m_timers;
    std::vector<GUIToast> m_toasts;
    ToastListModel m_model;
    bool m_isAppActive = true;
};

} // namespace Quenlark
