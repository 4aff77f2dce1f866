#pragma once
// ViewLifecycleLogger: logs when a screen is shown ("<viewName> appeared") and
// hidden ("<viewName> disappeared"), at debug level in category ui. The router
// attaches one to each destination screen and calls it from the screen's
// visibility changes. Main thread.

#include <QObject>
#include <QString>

namespace Quenlark {

class ViewLifecycleLogger : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString viewName READ viewName WRITE setViewName NOTIFY viewNameChanged)

public:
    explicit ViewLifecycleLogger(QObject *parent = nullptr);
    explicit ViewLifecycleLogger(QString viewName, QObject *parent = nullptr);

    QString viewName() const { return m_viewName; }
    void setViewName(const QString &viewName);

    Q_INVOKABLE void appeared() const;
    Q_INVOKABLE void disappeared() const;

signals:
    void viewNameChanged();

private:
    QString m_viewName;
};

} // namespace Quenlark
