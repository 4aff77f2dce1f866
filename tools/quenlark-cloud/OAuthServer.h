// The stand-in's OAuth 2 authorization server (authorization code with PKCE,
// refresh with rotation, revocation), the user route and the feature flags.
// Lives on the server's one I/O thread, like CloudService; no locks.
//
// Routes (under /api):
//   GET  oauth2/authorize   response_type=code, client_id, redirect_uri (loopback
//                           http://127.0.0.1:<any port>/<path> or quenlark://auth/callback),
//                           code_challenge (S256), state -> 302 to redirect_uri?code=..&state=..
//   POST oauth2/token       authorization_code (single-use code, RFC 7636 4.6 verifier check)
//                           or refresh_token (the old refresh token is retired)
//   POST oauth2/revoke      token, client_id, token_type_hint -> 200 always
//   POST oauth2/revoke-all  bearer -> every token of that grant retired
//   GET  user               bearer -> the signed-in user
//   GET  feature-flags      bearer -> {"flags": {...}} or the bare object
// Admin: GET /__admin/oauth (counters), POST /__admin/oauth (options, see
// applyOptions), DELETE /__admin/oauth (counters to zero).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenlark::cloud {

struct CloudRequest;
struct CloudReply;

class OAuthServer {
public:
    using Clock = std::function<int64_t()>; // milliseconds since the epoch

    explicit OAuthServer(Clock clock = {});

    // True for the paths this server answers.
    static bool handles(const std::string &path);
    CloudReply handle(const CloudRequest &request);
    CloudReply admin(const CloudRequest &request);

    // True when `token` is a live access token issued here.
    bool acceptsAccessToken(const std::string &token) const;

    // {"client_id", "expires_in" (seconds, <= 0: no expires_in), "flags": {...},
    //  "flags_form": "envelope"|"bare", "user": {...}, "expire_access_tokens": true}
    bool applyOptions(const nlohmann::json &options, std::string &error);

private:
    struct Grant {
        std::string clientId;
        std::string redirectUri;
        std::string challenge;
        std::string scope;
        std::string state;
        int64_t issuedMs = 0;
    };
    struct Issued {
        std::string grantId; // tokens of one sign-in share it; revoke-all retires them all
        int64_t expiresMs = 0;
    };

    CloudReply authorize(const CloudRequest &request);
    CloudReply token(const CloudRequest &request);
    CloudReply revoke(const CloudRequest &request);
    CloudReply revokeAll(const CloudRequest &request);
    CloudReply user(const CloudRequest &request);
    CloudReply featureFlags(const CloudRequest &request);
    CloudReply issueTokens(const std::string &grantId, const std::string &scope);
    std::optional<std::string> bearerGrant(const CloudRequest &request) const;

    Clock m_clock;
    std::string m_clientId = "quenlark-macos";
    int64_t m_expiresInSeconds = 3600;
    nlohmann::json m_flags = {{"remote_sandbox_enabled", true}, {"approvals_flow_enabled", true}};
    bool m_flagsEnvelope = true;
    nlohmann::json m_user = {{"id", "user-1"}, {"email", "dev@example.com"}, {"name", "Dev User"}};

    std::map<std::string, Grant> m_codes;          // unused authorization codes
    std::map<std::string, Issued> m_accessTokens;  // live access tokens
    std::map<std::string, Issued> m_refreshTokens; // live refresh tokens
    uint64_t m_nextGrant = 1;

    // Counters for tests.
    uint64_t m_authorizations = 0;
    uint64_t m_exchanges = 0;
    uint64_t m_refreshes = 0;
    uint64_t m_flagFetches = 0;
    uint64_t m_userFetches = 0;
    std::vector<std::string> m_revocations; // "revoke-all", "access_token", "refresh_token", in order
};

// RFC 4648 section 5 without padding, and the RFC 7636 S256 challenge of a verifier.
std::string base64UrlEncode(const unsigned char *bytes, size_t size);
std::string s256Challenge(const std::string &verifier);

} // namespace quenlark::cloud
