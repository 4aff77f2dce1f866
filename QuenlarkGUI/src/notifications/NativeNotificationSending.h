#pragma once
// What posts a desktop notification: a title and a body, nothing back.

class QString;

namespace Quenlark {

class NativeNotificationSending {
public:
    virtual ~NativeNotificationSending() = default;
    virtual void postNotification(const QString &title, const QString &body) = 0;
};

} // namespace Quenlark
