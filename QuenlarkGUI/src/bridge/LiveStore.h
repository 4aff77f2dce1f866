#pragma once
// LiveStore: what every shape-backed store shares: it lives on the main
// thread, holds its core session, and publishes lastRefreshedAt and lastError.
// Refreshes run on the hub's event queue (or the constructing thread); their
// results reach the published values only through publish(), which applies
// them at once on the main thread and otherwise posts them there, dropped when
// the store is gone.

#include "bridge/StoreRuntimeSession.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class LiveStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime lastRefreshedAt READ lastRefreshedAtValue NOTIFY lastRefreshedAtChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    explicit LiveStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    // Main thread.
    const std::optional<QDateTime> &lastRefreshedAt() const { return m_lastRefreshedAt; }
    const std::optional<std::string> &lastError() const { return m_lastError; }
    QDateTime lastRefreshedAtValue() const { return m_lastRefreshedAt.value_or(QDateTime()); }
    QString lastErrorText() const { return m_lastError ? QString::fromStdString(*m_lastError) : QString(); }

    // Re-reads the cache and publishes; never fails (failures land in lastError).
    virtual void refresh() = 0;
    // Empties the published values on the main thread.
    virtual void clear() = 0;

signals:
    void lastRefreshedAtChanged();
    void lastErrorChanged();

protected:
    StoreRuntimeSession &session() const { return *m_session; }
    void setLastRefreshedAt(std::optional<QDateTime> value);
    void setLastError(std::optional<std::string> value);

    // Runs `apply` on the main thread with this store: at once when already
    // there, else posted (and skipped when the store is gone by then).
    template <typename Store, typename Apply> static void publish(Store *store, Apply apply) {
        if (QThread::currentThread() == store->thread()) {
            apply(store);
            return;
        }
        QPointer<Store> weak(store);
        QMetaObject::invokeMethod(
            store,
            [weak, apply = std::move(apply)]() mutable {
                if (weak)
                    apply(weak.data());
            },
            Qt::QueuedConnection);
    }

    // Publishes a successful refresh on the main thread: each step in turn,
    // then the refresh time and a cleared error. A list's setRows runs QML
    // that may delete the store, so nothing runs once the store is gone.
    template <typename Store, typename... Steps> static void finishRefresh(Store *store, Steps &&...steps) {
        QPointer<Store> alive(store);
        ((alive ? (void)steps(alive.data()) : (void)0), ...);
        if (alive)
            alive->setLastRefreshedAt(QDateTime::currentDateTimeUtc());
        if (alive)
            alive->setLastError(std::nullopt);
    }

private:
    const std::shared_ptr<StoreRuntimeSession> m_session;
    std::optional<QDateTime> m_lastRefreshedAt;
    std::optional<std::string> m_lastError;
};

} // namespace Quenlark
