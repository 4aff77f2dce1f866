#pragma once
// Fetches the signed-in user's feature flags from "api/feature-flags",
// caches them for `ttl` and lets concurrent callers share one request.
// Publishes the snapshot and its own state as properties. Main thread only.

#include "remote/FeatureFlagsSnapshot.h"
#include "remote/HTTPTransport.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Quenlark {

struct FeatureFlagsError {
    enum class Kind { badStatus, transport, notSignedIn, unauthorized, invalidResponse };
    Kind kind = Kind::invalidResponse;
    int status = 0;
    QString message; // badStatus: up to 256 body bytes; transport: the text
    bool operator==(const FeatureFlagsError &) const = default;
    // featureFlagsErrorMessage
    QString description() const;
};

// Decodes {"flags": {...}} or a bare object whose values are all booleans.
std::expected<FeatureFlagsSnapshot, FeatureFlagsError> decodeFeatureFlags(const QByteArray &body);

class FeatureFlagsFlight;

class FeatureFlagsClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the remote-mode controller")
    Q_PROPERTY(QVariantMap flags READ flagsMap NOTIFY snapshotChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QDateTime lastRefreshAt READ lastRefreshAtValue NOTIFY lastRefreshAtChanged)
    Q_PROPERTY(QString lastErrorDescription READ lastErrorText NOTIFY lastErrorDescriptionChanged)
public:
    using BearerProvider = std::function<std::expected<std::optional<QString>, QString>()>;
    using Clock = std::function<QDateTime()>;
    using MockProvider = std::function<QCoro::Task<std::expected<std::optional<FeatureFlagsSnapshot>, QString>>()>;

    FeatureFlagsClient(QUrl baseURL, HTTPTransport *transport, BearerProvider bearerProvider, double ttlSeconds = 60,
                       Clock now = {}, FeatureFlagsSnapshot initial = {}, MockProvider mock = {},
                       QObject *parent = nullptr);
    ~FeatureFlagsClient() override;

    // The cached snapshot while fresh (unless `force`); else joins the fetch in
    // flight or starts one.
    QCoro::Task<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> refresh(bool force = false);

    const FeatureFlagsSnapshot &snapshot() const { return m_snapshot; }
    bool isRefreshing() const { return m_inFlight != nullptr; }
    std::optional<QDateTime> lastRefreshAt() const { return m_lastRefreshAt; }
    std::optional<QString> lastErrorDescription() const { return m_lastErrorDescription; }
    double ttl() const { return m_ttl; }
    qint64 debugSnapshotPublishCount() const { return m_publishCount; }
    bool effectiveRemoteSandboxEnabled(const QMap<QString, QString> &environment) const {
        return m_snapshot.effectiveRemoteSandboxEnabled(environment);
    }

    QVariantMap flagsMap() const;
    QDateTime lastRefreshAtValue() const { return m_lastRefreshAt.value_or(QDateTime()); }
    QString lastErrorText() const { return m_lastErrorDescription.value_or(QString()); }

Q_SIGNALS:
    void snapshotChanged();
    void isRefreshingChanged();
    void lastRefreshAtChanged();
    void lastErrorDescriptionChanged();

private:
    QCoro::Task<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> fetch();
    void setLastError(std::optional<QString> text);

    QUrl m_baseURL;
    HTTPTransport *m_transport;
    BearerProvider m_bearerProvider;
    double m_ttl;
    Clock m_now;
    MockProvider m_mock;
    FeatureFlagsSnapshot m_snapshot;
    std::optional<QDateTime> m_cachedAt;
    std::optional<QDateTime> m_lastRefreshAt;
    std::optional<QString> m_lastErrorDescription;
    QSharedPointer<FeatureFlagsFlight> m_inFlight;
    qint64 m_publishCount = 0;
};

} // namespace Quenlark
