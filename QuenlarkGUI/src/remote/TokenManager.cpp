#include "remote/TokenManager.h"

#include "foundation/CategoryLogger.h"

#include <qcoro/qcorosignal.h>

namespace Quenlark {

namespace {
// The service refused the grant itself, so the session cannot come back by
// retrying; on a transport failure or a 5xx the tokens are kept for later.
bool refusesSession(const TokenManagerError &error) {
    switch (error.kind) {
    case TokenManagerError::Kind::whitelistDenied:
    case TokenManagerError::Kind::persistenceFailed: return true;
    case TokenManagerError::Kind::notSignedIn: return false;
    case TokenManagerError::Kind::refreshFailed:
        switch (error.oauth.kind) {
        case OAuth2Error::Kind::invalidGrant:
        case OAuth2Error::Kind::whitelistDenied:
        case OAuth2Error::Kind::unauthorized: return true;
        case OAuth2Error::Kind::badStatus: return error.oauth.status == 400 || error.oauth.status == 401;
        case OAuth2Error::Kind::transport:
        case OAuth2Error::Kind::invalidResponse: return false;
        }
    }
    return false;
}
} // namespace

void RefreshFlight::finish(std::expected<OAuth2Tokens, TokenManagerError> outcome) {
    if (result)
        return;
    result = std::move(outcome);
    Q_EMIT finished();
}

QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>> RefreshFlight::wait() {
    if (!result)
        co_await qCoro(this, &RefreshFlight::finished);
    co_return std::expected<OAuth2Tokens, TokenManagerError>(*result); // a copy: others wait too
}

TokenManager::TokenManager(OAuth2Client *client, TokenStore *store, QObject *parent)
    : QObject(parent), m_client(client), m_store(store) {}

QCoro::Task<> TokenManager::restore() {
    QPointer self(this);
    auto loaded = co_await m_store->load();
    if (!self)
        co_return;
    if (!loaded) {
        CategoryLogger::state().log(LogLevel::warning, "Stored sign-in could not be read; starting signed out",
                                    LogMetadata{{"error", loaded.error().description().toStdString()}});
        co_return;
    }
    if (!*loaded)
        co_return;
    const bool before = isSignedIn();
    {
        std::lock_guard guard(m_lock);
        m_cached = **loaded;
    }
    notifySignedIn(before);
}

std::optional<QDateTime> TokenManager::currentExpiry() const {
    std::lock_guard guard(m_lock);
    return m_cached ? m_cached->expiresAt : std::nullopt;
}

bool TokenManager::isSignedIn() const {
    std::lock_guard guard(m_lock);
    return m_cached.has_value();
}

std::expected<QString, TokenManagerError> TokenManager::currentAccessToken() const {
    std::lock_guard guard(m_lock);
    if (!m_cached)
        return std::unexpected(TokenManagerError::notSignedIn());
    return m_cached->accessToken;
}

std::uint64_t TokenManager::sessionGeneration() const {
    std::lock_guard guard(m_lock);
    return m_generation;
}

void TokenManager::notifySignedIn(bool before) {
    const bool now = isSignedIn();
    if (now != before)
        Q_EMIT signedInChanged(now);
}

QCoro::Task<std::expected<void, TokenManagerError>> TokenManager::saveTokens(OAuth2Tokens tokens) {
    QPointer self(this);
    auto saved = co_await m_store->save(tokens);
    if (!self)
        co_return std::unexpected(TokenManagerError::notSignedIn());
    if (!saved)
        co_return std::unexpected(TokenManagerError::persistenceFailed(saved.error()));
    const bool before = isSignedIn();
    QSharedPointer<RefreshFlight> stale;
    {
        std::lock_guard guard(m_lock);
        ++m_generation;
        m_cached = std::move(tokens);
        stale = std::exchange(m_inFlight, {}); // a refresh of the previous session ends with it
    }
    if (stale)
        stale->finish(std::unexpected(TokenManagerError::notSignedIn()));
    notifySignedIn(before);
    co_return std::expected<void, TokenManagerError>();
}

QCoro::Task<std::optional<OAuth2Tokens>> TokenManager::clearSession() {
    QPointer self(this);
    std::optional<OAuth2Tokens> previous;
    QSharedPointer<RefreshFlight> flight;
    {
        std::lock_guard guard(m_lock);
        previous = std::exchange(m_cached, std::nullopt);
        ++m_generation;
        flight = std::exchange(m_inFlight, {});
    }
    // Waiters of a cancelled refresh learn at once that the session is gone;
    // the request itself ends on its own and its generation check drops it.
    if (flight)
        flight->finish(std::unexpected(TokenManagerError::notSignedIn()));
    if (previous)
        Q_EMIT signedInChanged(false);
    auto cleared = co_await m_store->clear();
    if (!self)
        co_return previous;
    if (!cleared)
        CategoryLogger::state().log(LogLevel::warning, "Stored sign-in could not be removed",
                                    LogMetadata{{"error", cleared.error().description().toStdString()}});
    if (m_wipeHandler)
        m_wipeHandler();
    co_return previous;
}

QCoro::Task<> TokenManager::signOutLocally() { co_await clearSession(); }

QCoro::Task<> TokenManager::signOut() {
    QPointer self(this);
    OAuth2Client *client = m_client;
    auto previous = co_await clearSession();
    if (!previous || !self)
        co_return;
    const RevokeAllOutcome outcome = co_await client->revokeAll(previous->accessToken);
    if (outcome != RevokeAllOutcome::unsupported)
        co_return;
    co_await client->revokeAccessToken(previous->accessToken);
    co_await client->revokeRefreshToken(previous->refreshToken);
}

QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>> TokenManager::refreshTokens() {
    QSharedPointer<RefreshFlight> flight;
    std::optional<OAuth2Tokens> tokens;
    std::uint64_t generation = 0;
    bool start = false;
    {
        std::lock_guard guard(m_lock);
        if (m_inFlight) {
            flight = m_inFlight;
        } else if (m_cached) {
            flight = QSharedPointer<RefreshFlight>::create();
            m_inFlight = flight;
            tokens = m_cached;
            generation = m_generation;
            start = true;
        }
    }
    if (!flight)
        co_return std::unexpected(TokenManagerError::notSignedIn());
    if (start)
        runRefresh(flight, *tokens, generation); // runs detached; finishes `flight`
    co_return co_await flight->wait();
}

QCoro::Task<> TokenManager::runRefresh(QSharedPointer<RefreshFlight> flight, OAuth2Tokens tokens,
                                       std::uint64_t generation) {
    QPointer self(this);
    auto refreshed = co_await m_client->refresh(tokens.refreshToken);
    if (!self) {
        flight->finish(std::unexpected(TokenManagerError::notSignedIn()));
        co_return;
    }
    std::expected<OAuth2Tokens, TokenManagerError> outcome = std::unexpected(TokenManagerError::notSignedIn());
    if (refreshed) {
        outcome = co_await applyRefreshedTokens(*refreshed, generation);
        if (!self) {
            flight->finish(std::unexpected(TokenManagerError::notSignedIn()));
            co_return;
        }
    } else if (refreshed.error().kind == OAuth2Error::Kind::whitelistDenied) {
        outcome = std::unexpected(TokenManagerError::whitelistDenied(refreshed.error().message));
    } else {
        outcome = std::unexpected(TokenManagerError::refreshFailed(refreshed.error()));
    }
    bool signOut = false;
    {
        std::lock_guard guard(m_lock);
        if (m_generation == generation && m_inFlight == flight)
            m_inFlight.reset();
        signOut = !outcome && m_generation == generation && m_cached && refusesSession(outcome.error());
    }
    if (!outcome)
        CategoryLogger::network().log(LogLevel::warning, "Token refresh failed",
                                      LogMetadata{{"error", outcome.error().description().toStdString()},
                                                  {"signsOut", signOut ? "true" : "false"}});
    flight->finish(outcome);
    if (signOut && self)
        co_await clearSession();
}

QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>>
TokenManager::applyRefreshedTokens(OAuth2Tokens tokens, std::uint64_t generation) {
    {
        std::lock_guard guard(m_lock);
        if (m_generation != generation || !m_cached)
            co_return std::unexpected(TokenManagerError::notSignedIn());
    }
    QPointer self(this);
    auto saved = co_await m_store->save(tokens);
    if (!self)
        co_return std::unexpected(TokenManagerError::notSignedIn());
    if (!saved)
        co_return std::unexpected(TokenManagerError::persistenceFailed(saved.error()));
    std::optional<OAuth2Tokens> current;
    {
        std::lock_guard guard(m_lock);
        if (m_generation == generation && m_cached) {
            m_cached = tokens;
            co_return tokens;
        }
        current = m_cached;
    }
    // The session changed while the store was written: put back what belongs there now.
    if (current)
        co_await m_store->save(*current);
    else
        co_await m_store->clear();
    co_return std::unexpected(TokenManagerError::notSignedIn());
}

} // namespace Quenlark
