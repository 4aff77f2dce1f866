/*
 * Keeps a snapshot of boolean feature flags and refreshes it over HTTP. A refresh is answered from
 * the cache while that is young enough, joins a fetch already running, or starts one and shares
 * its outcome through a FeatureFlagsFlight. The fetch asks the mock provider first, then needs a
 * bearer token before it calls the service. Only a success touches the snapshot and the cache
 * time, so after a failure the earlier flags stay in use beside the error text. Coroutines can
 * outlive the client, which is why they hold the flight and copies of what they need.
 */
#include "remote/FeatureFlagsClient.h"

#include "remote/OAuth2Client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <qcoro/qcorosignal.h>

namespace Quenlark {

// The one fetch that concurrent refreshes share; finished exactly once.
class FeatureFlagsFlight : public QObject {
    Q_OBJECT
public:
    // Empty while the fetch runs. It stays set afterwards, so a late waiter can still read it.
    std::optional<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> result;
    void finish(std::expected<FeatureFlagsSnapshot, FeatureFlagsError> outcome) {
        // The destructor may have finished the flight before the fetch returns; the first outcome
        // stands and the signal is not repeated.
        if (result)
            return;
        result = std::move(outcome);
        Q_EMIT finished();
    }
    QCoro::Task<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> wait() {
        // Waiting for a signal that was already emitted would never end, so the stored result is
        // checked first.
        if (!result)
            co_await qCoro(this, &FeatureFlagsFlight::finished);
        co_return std::expected<FeatureFlagsSnapshot, FeatureFlagsError>(*result); // a copy: others wait too
    }
Q_SIGNALS:
    void finished();
};

namespace {
QString bodyPrefix(const QByteArray &body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body.left(256));
    // Stateless decoding treats an unfinished sequence as an error, so text cut inside a character
    // at byte 256 gives an empty string, as invalid UTF-8 does.
    return decoder.hasError() ? QString() : text;
}

// One value that is not a boolean rejects the whole object; an empty object is accepted as no
// flags.
std::optional<QMap<QString, bool>> booleanObject(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, bool> flags;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isBool())
            return std::nullopt;
        flags.insert(it.key(), it.value().toBool());
    }
    return flags;
}
} // namespace

QString FeatureFlagsError::description() const {
    switch (kind) {
    case Kind::badStatus: return QStringLiteral("Server returned status %1.").arg(status);
    case Kind::transport: return message;
    case Kind::notSignedIn: return QStringLiteral("Not signed in.");
    case Kind::unauthorized: return QStringLiteral("Unauthorized.");
    case Kind::invalidResponse: return QStringLiteral("Server returned an unexpected response.");
    }
    return {};
}

std::expected<FeatureFlagsSnapshot, FeatureFlagsError> decodeFeatureFlags(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(FeatureFlagsError{});
    const QJsonObject object = document.object();
    // Two shapes are read: {"flags":{"a":true}} and the bare {"a":true}. The envelope goes first,
    // and one with a non-boolean inside also fails the bare reading, because "flags" itself is
    // then an object.
    if (auto envelope = booleanObject(object.value(u"flags")))
        return FeatureFlagsSnapshot{*envelope};
    if (auto bare = booleanObject(object))
        return FeatureFlagsSnapshot{*bare};
    return std::unexpected(FeatureFlagsError{});
}

FeatureFlagsClient::FeatureFlagsClient(QUrl baseURL, HTTPTransport *transport, BearerProvider bearerProvider,
                                       double ttlSeconds, Clock now, FeatureFlagsSnapshot initial, MockProvider mock,
                                       QObject *parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_transport(transport),
      m_bearerProvider(std::move(bearerProvider)), m_ttl(ttlSeconds),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })), m_mock(std::move(mock)),
      m_snapshot(std::move(initial)) {}

// Callers sharing a fetch get their answer now instead of when it ends. The refresh that started
// it owns a reference to the flight too, and its later finish has no effect.
FeatureFlagsClient::~FeatureFlagsClient() {
    if (m_inFlight)
        m_inFlight->finish(std::unexpected(
            FeatureFlagsError{FeatureFlagsError::Kind::transport, 0, QStringLiteral("The request was cancelled.")}));
}

QVariantMap FeatureFlagsClient::flagsMap() const {
    QVariantMap map;
    for (auto it = m_snapshot.flags.begin(); it != m_snapshot.flags.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void FeatureFlagsClient::setLastError(std::optional<QString> text) {
    if (m_lastErrorDescription == text)
        return;
    m_lastErrorDescription = std::move(text);
    Q_EMIT lastErrorDescriptionChanged();
}

QCoro::Task<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> FeatureFlagsClient::refresh(bool force) {
    // m_cachedAt is set only by a success, so failures are not cached. With a lifetime of 60
    // seconds an age of 59.9 is served from the cache and 60 is not; a negative age, after the
    // clock was set back, also fetches anew.
    if (!force && m_cachedAt) {
        const double age = static_cast<double>(m_cachedAt->msecsTo(m_now())) / 1000.0;
        if (age >= 0 && age < m_ttl)
            co_return std::expected<FeatureFlagsSnapshot, FeatureFlagsError>(m_snapshot);
    }
    // Even a forced refresh joins the running fetch. The local reference keeps the flight alive
    // when m_inFlight is reset or the client destroyed during the wait.
    if (m_inFlight) {
        QSharedPointer<FeatureFlagsFlight> flight = m_inFlight;
        co_return co_await flight->wait();
    }
    QSharedPointer<FeatureFlagsFlight> flight = QSharedPointer<FeatureFlagsFlight>::create();
    m_inFlight = flight;
    Q_EMIT isRefreshingChanged();
    QPointer self(this);
    auto outcome = co_await fetch();
    // Comes before the self check, so waiters are released even when the client has gone; no
    // member may be touched until that check has passed.
    flight->finish(outcome);
    if (!self)
        co_return outcome;
    // Reset before the outcome is examined, so that after a failure, too, the next refresh can
    // start its own fetch.
    m_inFlight.reset();
    Q_EMIT isRefreshingChanged();
    if (!outcome) {
        setLastError(outcome.error().description());
        co_return outcome;
    }
    const QDateTime at = m_now();
    // Unchanged flags raise neither the count nor the signal, yet the cache time below is still
    // renewed.
    if (*outcome != m_snapshot) {
        m_snapshot = *outcome;
        ++m_publishCount;
        Q_EMIT snapshotChanged();
    }
    m_cachedAt = at;
    m_lastRefreshAt = at;
    Q_EMIT lastRefreshAtChanged();
    setLastError(std::nullopt);
    co_return outcome;
}

QCoro::Task<std::expected<FeatureFlagsSnapshot, FeatureFlagsError>> FeatureFlagsClient::fetch() {
    // Copied into the coroutine's frame, because the client may be destroyed during the waits
    // below and its members must not be read after that.
    const QUrl baseURL = m_baseURL;
    HTTPTransport *transport = m_transport;
    const BearerProvider bearerProvider = m_bearerProvider;
    const MockProvider mock = m_mock;
    using Error = FeatureFlagsError;
    if (mock) {
        auto mocked = co_await mock();
        if (!mocked)
            co_return std::unexpected(Error{Error::Kind::transport, 0, mocked.error()});
        // The mock has three answers: an error ends the fetch, a snapshot is used as it is, and an
        // empty optional lets the real request go ahead.
        if (*mocked)
            co_return **mocked;
    }
    // Without a provider this holds an empty optional, which the check below reports as
    // notSignedIn, not as a transport error.
    auto token = bearerProvider ? bearerProvider() : std::expected<std::optional<QString>, QString>();
    if (!token)
        co_return std::unexpected(Error{Error::Kind::transport, 0, token.error()});
    if (!*token || (*token)->isEmpty())
        co_return std::unexpected(Error{Error::Kind::notSignedIn, 0, {}});
    HTTPRequest request;
    request.url = appendingPath(baseURL, QStringLiteral("api/feature-flags"));
    request.setHeader("Accept", "application/json");
    request.setHeader("Authorization", "Bearer " + (*token)->toUtf8());
    auto result = co_await transport->send(std::move(request));
    if (!result) {
        const OAuth2Error &e = result.error();
        // Keeps the distinctions that FeatureFlagsError can express; other kinds are folded into
        // transport with their description as the message.
        switch (e.kind) {
        case OAuth2Error::Kind::badStatus:
            co_return std::unexpected(Error{Error::Kind::badStatus, e.status, e.message});
        case OAuth2Error::Kind::transport: co_return std::unexpected(Error{Error::Kind::transport, 0, e.message});
        case OAuth2Error::Kind::unauthorized: co_return std::unexpected(Error{Error::Kind::unauthorized, 0, {}});
        default: co_return std::unexpected(Error{Error::Kind::transport, 0, e.description()});
        }
    }
    if (result->statusCode >= 200 && result->statusCode <= 299)
        co_return decodeFeatureFlags(result->body);
    if (result->statusCode == 401)
        co_return std::unexpected(Error{Error::Kind::unauthorized, 0, {}});
    // The start of the body travels in message, while description() shows only the status for this
    // kind.
    co_return std::unexpected(Error{Error::Kind::badStatus, result->statusCode, bodyPrefix(result->body)});
}

} // namespace Quenlark

#include "FeatureFlagsClient.moc"
