#pragma once
// RemoteSignInStack: the cloud sign-in the remote-mode controller builds when
// none is injected: the HTTP transport, the OAuth 2 client, the token store
// (the Secret Service, or in memory seeded with the test environment's
// tokens), the token manager, the browser driver with its loopback redirect,
// the sign-in model and the feature-flags client. Members in build order, so
// they go in reverse. Main thread.

#include "remote/AuthViewModel.h"
#include "remote/FeatureFlagsClient.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/OAuth2Client.h"
#include "remote/RemoteModeConfig.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"
#include "remote/TokenStore.h"

#include <memory>

namespace Quenlark {

struct RemoteSignInStack {
    std::unique_ptr<NetworkHTTPTransport> transport;
    std::unique_ptr<OAuth2Client> client;
    std::unique_ptr<TokenStore> store;
    std::unique_ptr<TokenManager> tokens;
    std::unique_ptr<SystemBrowserAuthorizeDriver> driver;
    std::unique_ptr<AuthViewModel> model;

    // `launcher` opens the sign-in page (default: the user's browser). The
    // test environment's store holds its tokens at once, so the model starts
    // signed in; a stored session is read later (AuthViewModel::restoreSession).
    static std::unique_ptr<RemoteSignInStack> build(const QUrl &baseURL, const std::optional<E2EConfig> &e2e,
                                                    const QDateTime &now,
                                                    SystemBrowserAuthorizeDriver::Launcher launcher = {});
};

// The service's fixed values of the sign-in.
OAuth2ClientConfig remoteOAuthConfig(const QUrl &baseURL);

// The feature-flags client over `transport` with the manager's cached bearer.
std::unique_ptr<FeatureFlagsClient> makeRemoteFeatureFlags(const QUrl &baseURL, HTTPTransport *transport,
                                                           TokenManager *tokens);

} // namespace Quenlark
