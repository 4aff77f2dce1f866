#include "remote/RemoteSignInStack.h"

#include "remote/InMemoryTokenStore.h"
#include "remote/KeychainTokenStore.h"

namespace Quenlark {

OAuth2ClientConfig remoteOAuthConfig(const QUrl &baseURL) {
    return OAuth2ClientConfig{baseURL,
                              QStringLiteral("quenlark-macos"),
                              QStringLiteral("quenlark://auth/callback"),
                              {QStringLiteral("read"), QStringLiteral("write")},
                              QStringLiteral("quenlark-api")};
}

std::unique_ptr<FeatureFlagsClient> makeRemoteFeatureFlags(const QUrl &baseURL, HTTPTransport *transport,
                                                           TokenManager *tokens) {
    return std::make_unique<FeatureFlagsClient>(baseURL, transport,
                                                [tokens]() -> std::expected<std::optional<QString>, QString> {
                                                    auto token = tokens->currentAccessToken();
                                                    return token ? std::optional<QString>(*token) : std::nullopt;
                                                });
}

std::unique_ptr<RemoteSignInStack> RemoteSignInStack::build(const QUrl &baseURL, const std::optional<E2EConfig> &e2e,
                                                            const QDateTime &now,
                                                            SystemBrowserAuthorizeDriver::Launcher launcher) {
    auto stack = std::make_unique<RemoteSignInStack>();
    stack->transport = std::make_unique<NetworkHTTPTransport>();
    stack->client = std::make_unique<OAuth2Client>(remoteOAuthConfig(baseURL), stack->transport.get());
    if (e2e)
        stack->store = std::make_unique<InMemoryTokenStore>(e2e->makeTokens(now));
    else
        stack->store =
            std::make_unique<KeychainTokenStore>(QStringLiteral("com.quenlark.oauth2"), QStringLiteral("default"));
    stack->tokens = std::make_unique<TokenManager>(stack->client.get(), stack->store.get());
    if (e2e)
        stack->tokens->restore(); // the in-memory store answers at once
    stack->driver = std::make_unique<SystemBrowserAuthorizeDriver>(std::move(launcher));
    stack->model = std::make_unique<AuthViewModel>(stack->client.get(), stack->tokens.get(), stack->driver.get(),
                                                   QStringLiteral("quenlark"));
    stack->model->setStorageNote(tokenStorageNote(*stack->store));
    return stack;
}

} // namespace Quenlark
