#pragma once
// TokenManager owns the signed-in session: the token set in memory, mirrored
// into a TokenStore, handed to callers, refreshed once for all callers when
// the service rejects it, and signed out locally and at the service.
//
// Threads: every operation runs on the main thread, except isSignedIn() and
// currentAccessToken(), which any thread may call (the core library's
// credentials callback). `m_lock` guards `m_cached`, `m_inFlight` and
// `m_generation`; it is never held across a store write, a D-Bus call or the
// network: the store is written first and the cache swapped afterwards under
// the lock, after the generation check, so the store leads the cache.

#include "remote/OAuth2Client.h"
#include "remote/TokenManagerError.h"
#include "remote/TokenStore.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace Quenlark {

// Told after every local sign-out.
class SessionWipeHandler {
public:
    virtual ~SessionWipeHandler() = default;
    virtual void wipeSession() = 0;
};

// One refresh that several callers wait for; finished exactly once.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    std::optional<std::expected<OAuth2Tokens, TokenManagerError>> result;
    void finish(std::expected<OAuth2Tokens, TokenManagerError> outcome);
    QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>> wait();
Q_SIGNALS:
    void finished();
};

class TokenManager : public QObject {
    Q_OBJECT
public:
    TokenManager(OAuth2Client *client, TokenStore *store, QObject *parent = nullptr);

    // Reads the store once at start-up; a failing load counts as signed out.
    QCoro::Task<> restore();

    void setWipeHandler(std::function<void()> handler) { m_wipeHandler = std::move(handler); }

    bool isSignedIn() const;
    std::expected<QString, TokenManagerError> currentAccessToken() const;
    // The cached access token's expiry; none when signed out or it has none. Any thread.
    std::optional<QDateTime> currentExpiry() const;

    // The token set of a finished sign-in: stored, then cached (a new session).
    QCoro::Task<std::expected<void, TokenManagerError>> saveTokens(OAuth2Tokens tokens);
    // Local sign-out: the cache, the store, the in-flight refresh; answers the tokens that were cached.
    QCoro::Task<std::optional<OAuth2Tokens>> clearSession();
    QCoro::Task<> signOutLocally();
    // Local sign-out, then revocation at the service (revoke-all, or both
    // tokens one by one where the service has no revoke-all).
    QCoro::Task<> signOut();
    // Joins the refresh in flight or starts one.
    QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>> refreshTokens();

    // Runs `operation` with the access token; when it answers nothing (the
    // service rejected the token), refreshes once and runs it again.
    template <typename T, typename E>
    QCoro::Task<std::expected<T, std::variant<TokenManagerError, E>>>
    withValidAccessToken(std::function<QCoro::Task<std::expected<std::optional<T>, E>>(QString)> operation);

    std::uint64_t sessionGeneration() const;

Q_SIGNALS:
    // After every change between signed in and signed out.
    void signedInChanged(bool signedIn);

private:
    QCoro::Task<> runRefresh(QSharedPointer<RefreshFlight> flight, OAuth2Tokens tokens, std::uint64_t generation);
    QCoro::Task<std::expected<OAuth2Tokens, TokenManagerError>> applyRefreshedTokens(OAuth2Tokens tokens,
                                                                                     std::uint64_t generation);
    void notifySignedIn(bool before);

    OAuth2Client *m_client;
    TokenStore *m_store;
    std::function<void()> m_wipeHandler;

    mutable std::mutex m_lock;
    std::optional<OAuth2Tokens> m_cached;
    QSharedPointer<RefreshFlight> m_inFlight;
    std::uint64_t m_generation = 0;
};

template <typename T, typename E>
QCoro::Task<std::expected<T, std::variant<TokenManagerError, E>>>
TokenManager::withValidAccessToken(std::function<QCoro::Task<std::expected<std::optional<T>, E>>(QString)> operation) {
    using Result = std::expected<T, std::variant<TokenManagerError, E>>;
    auto token = currentAccessToken();
    if (!token)
        co_return Result(std::unexpect, token.error());
    auto first = co_await operation(*token);
    if (!first)
        co_return Result(std::unexpect, first.error());
    if (*first)
        co_return Result(std::move(**first));
    auto refreshed = co_await refreshTokens();
    if (!refreshed)
        co_return Result(std::unexpect, refreshed.error());
    auto second = co_await operation(refreshed->accessToken);
    if (!second)
        co_return Result(std::unexpect, second.error());
    if (*second)
        co_return Result(std::move(**second));
    co_return Result(std::unexpect, TokenManagerError::refreshFailed(OAuth2Error::unauthorized()));
}

} // namespace Quenlark
