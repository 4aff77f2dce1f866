/*
 * Plays an OAuth 2 authorization server with PKCE, holding all state in memory. authorize() stores
 * a one-time code with the challenge, token() trades the code and its verifier for an access and a
 * refresh token, and later trades refresh tokens for new pairs. Tokens of one sign-in share a
 * grant id, which revokeAll() uses to remove them together, while user() and featureFlags() ask
 * bearerGrant() whether a token still counts. Counters note what clients did, and admin() lets
 * tests read or reset them and change the server's settings.
 */
#include "OAuthServer.h"

#include "CloudService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

namespace quenlark::cloud {

namespace {
using nlohmann::json;

CloudReply jsonReply(uint16_t status, const json &body) {
    return CloudReply{status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, body.dump()};
}

CloudReply oauthError(uint16_t status, const std::string &error, const std::string &description = {}) {
    json body = {{"error", error}};
    if (!description.empty())
        body["error_description"] = description;
    return jsonReply(status, body);
}

// The text is longer than the byte count: 24 bytes become 32 characters and 32 bytes become 43.
std::string randomToken(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // Throws rather than hand out a token made from an unfilled buffer.
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw std::runtime_error("no random bytes");
    return base64UrlEncode(buffer.data(), buffer.size());
}

// RFC 7636 4.1: 43 to 128 characters of [A-Z] / [a-z] / [0-9] / "-" / "." / "_" / "~".
bool validVerifier(const std::string &verifier) {
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    for (unsigned char c : verifier)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~')
            return false;
    return true;
}

// A loopback redirect (RFC 8252 7.3, any port) or the app's own scheme.
bool acceptableRedirect(const std::string &uri) {
    if (uri == "quenlark://auth/callback")
        return true;
    const std::string prefix = "http://127.0.0.1:";
    if (!uri.starts_with(prefix))
        return false;
    size_t i = prefix.size();
    size_t digits = 0;
    while (i < uri.size() && std::isdigit(static_cast<unsigned char>(uri[i])))
        ++i, ++digits;
    if (digits == 0 || digits > 5 || i >= uri.size() || uri[i] != '/')
        return false;
    // authorize() appends "?" and its own parameters to this URI, so it must not already hold a
    // query or a fragment.
    return uri.find_first_of("?#", i) == std::string::npos;
}

// Works byte by byte, so a UTF-8 character becomes several escapes; "a b" becomes "a%20b".
std::string queryEscape(const std::string &text) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Base64 with "-" and "_" and without "=" padding, the form PKCE compares. Three bytes give four
// characters; a rest of one byte gives two and a rest of two gives three. The single byte 77
// becomes "TQ": 77 >> 2 is 19, and its low two bits, shifted up by four, are 16.
std::string base64UrlEncode(const unsigned char *bytes, size_t size) {
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < size; i += 3) {
        const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (size - i == 1) {
        const uint32_t n = bytes[i] << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (size - i == 2) {
        const uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
    }
    return out;
}

std::string s256Challenge(const std::string &verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes, so the result has 43 characters, the length authorize() demands of a
    // challenge.
    return base64UrlEncode(digest, length);
}

// Tests can pass their own clock to move through expiry times; an empty one falls back to the
// system time.
OAuthServer::OAuthServer(Clock clock) : m_clock(clock ? std::move(clock) : Clock(systemNowMs)) {}

// Claims the whole /api/oauth2/ prefix, so an unknown path below it gets the 404 from handle().
bool OAuthServer::handles(const std::string &path) {
    return path.starts_with("/api/oauth2/") || path == "/api/user" || path == "/api/feature-flags";
}

CloudReply OAuthServer::handle(const CloudRequest &request) {
    const std::string &path = request.path;
    auto only = [&](const char *method) { return request.method == method; };
    if (path == "/api/oauth2/authorize" && only("GET"))
        return authorize(request);
    if (path == "/api/oauth2/token" && only("POST"))
        return token(request);
    if (path == "/api/oauth2/revoke" && only("POST"))
        return revoke(request);
    if (path == "/api/oauth2/revoke-all" && only("POST"))
        return revokeAll(request);
    if (path == "/api/user" && only("GET"))
        return user(request);
    if (path == "/api/feature-flags" && only("GET"))
        return featureFlags(request);
    // Reached by a known path only when its method did not match above, hence 405 and not 404.
    if (path == "/api/oauth2/authorize" || path == "/api/oauth2/token" || path == "/api/oauth2/revoke" ||
        path == "/api/oauth2/revoke-all" || path == "/api/user" || path == "/api/feature-flags")
        return jsonReply(405, json{{"error", "method_not_allowed"}});
    return jsonReply(404, json{{"error", "not_found"}});
}

CloudReply OAuthServer::authorize(const CloudRequest &request) {
    auto param = [&](const char *name) {
        auto it = request.query.find(name);
        return it == request.query.end() ? std::string() : it->second;
    };
    const std::string redirect = param("redirect_uri");
    // Until the redirect and the client id have been checked, errors are answered directly with
    // 400; a redirect would send the browser to an address nobody has checked.
    if (!acceptableRedirect(redirect))
        return oauthError(400, "invalid_request", "redirect_uri must be a loopback or quenlark:// URI");
    if (param("client_id") != m_clientId)
        return oauthError(400, "unauthorized_client", "unknown client_id");

    // From here on errors go back to the client through the redirect (RFC 6749 4.1.2.1).
    const std::string state = param("state");
    auto redirectWith = [&](const std::string &query) {
        CloudReply reply{302, {{"Location", redirect + "?" + query}, {"Cache-Control", "no-store"}}, {}};
        return reply;
    };
    auto redirectError = [&](const std::string &error) {
        return redirectWith("error=" + queryEscape(error) + "&state=" + queryEscape(state));
    };
    if (param("response_type") != "code")
        return redirectError("unsupported_response_type");
    const std::string challenge = param("code_challenge");
    // Only S256 is accepted, so a client that sends a plain challenge is turned away here and not
    // at the exchange.
    if (param("code_challenge_method") != "S256" || challenge.size() != 43)
        return redirectError("invalid_request");

    // No sign-in page is shown: a well-formed request is granted at once. Refused ones are not
    // counted.
    ++m_authorizations;
    const std::string code = randomToken(24);
    // Keeps what token() must compare later: the redirect, the challenge and the time of issue.
    m_codes[code] = Grant{m_clientId, redirect, challenge, param("scope"), state, m_clock()};
    return redirectWith("code=" + queryEscape(code) + "&state=" + queryEscape(state));
}

CloudReply OAuthServer::issueTokens(const std::string &grantId, const std::string &scope) {
    const std::string access = randomToken(32);
    const std::string refresh = randomToken(32);
    const int64_t now = m_clock();
    // A setting of 3600 gives 3,600,000 ms. With zero or less the token lasts 24 hours and the
    // reply leaves out expires_in, so a client can be tested without that field.
    const int64_t lifetimeMs = m_expiresInSeconds > 0 ? m_expiresInSeconds * 1000 : int64_t(24) * 3600 * 1000;
    m_accessTokens[access] = Issued{grantId, now + lifetimeMs};
    // The 0 is not a deadline: the refresh branch of token() does not look at expiresMs, so a
    // refresh token lasts until it is used or revoked.
    m_refreshTokens[refresh] = Issued{grantId, 0};
    json body = {{"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"}};
    if (m_expiresInSeconds > 0)
        body["expires_in"] = m_expiresInSeconds;
    if (!scope.empty())
        body["scope"] = scope;
    return jsonReply(200, body);
}

CloudReply OAuthServer::token(const CloudRequest &request) {
    const auto form = parseQuery(request.body);
    auto field = [&](const char *name) {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    if (field("client_id") != m_clientId)
        return oauthError(401, "invalid_client");
    const std::string grantType = field("grant_type");
    if (grantType == "authorization_code") {
        auto it = m_codes.find(field("code"));
        if (it == m_codes.end())
            return oauthError(400, "invalid_grant", "unknown or used authorization code");
        // A copy, since the entry is erased on the next line and the checks below still need its
        // values.
        const Grant grant = it->second;
        m_codes.erase(it); // single use, whatever the outcome
        // A code exactly 600,000 ms old still passes; one millisecond more and it is refused.
        if (m_clock() - grant.issuedMs > 10 * 60 * 1000)
            return oauthError(400, "invalid_grant", "authorization code expired");
        if (field("redirect_uri") != grant.redirectUri)
            return oauthError(400, "invalid_grant", "redirect_uri does not match");
        const std::string verifier = field("code_verifier");
        // RFC 7636 4.6: BASE64URL-ENCODE(SHA256(ASCII(code_verifier))) == code_challenge.
        if (!validVerifier(verifier) || s256Challenge(verifier) != grant.challenge)
            return oauthError(400, "invalid_grant", "code_verifier does not match");
        ++m_exchanges;
        // A new grant id for each sign-in. Refreshing keeps the id, so revokeAll() also finds
        // tokens issued later.
        return issueTokens("grant-" + std::to_string(m_nextGrant++), grant.scope);
    }
    if (grantType == "refresh_token") {
        // Counted before the lookup, so failed refreshes show up too, while m_exchanges counts
        // only successful ones.
        ++m_refreshes;
        auto it = m_refreshTokens.find(field("refresh_token"));
        if (it == m_refreshTokens.end())
            return oauthError(400, "invalid_grant", "refresh token is not valid");
        // Copied out because the erase below destroys the entry.
        const std::string grantId = it->second.grantId;
        m_refreshTokens.erase(it); // rotation: the old refresh token is spent
        // The empty scope leaves "scope" out of the reply. Access tokens issued earlier for this
        // grant stay valid until they expire.
        return issueTokens(grantId, {});
    }
    return oauthError(400, "unsupported_grant_type");
}

CloudReply OAuthServer::revoke(const CloudRequest &request) {
    const auto form = parseQuery(request.body);
    auto field = [&](const char *name) {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    const std::string hint = field("token_type_hint");
    // The log keeps the hint, or "token" when none was sent, and not the token itself.
    m_revocations.push_back(hint.empty() ? "token" : hint);
    const std::string token = field("token");
    // Tried in both maps, so the hint does not affect the result. Only this token goes; the other
    // one of its pair stays valid.
    m_accessTokens.erase(token);
    m_refreshTokens.erase(token);
    return jsonReply(200, json::object()); // RFC 7009 2.2: 200 whether or not the token was known
}

std::optional<std::string> OAuthServer::bearerGrant(const CloudRequest &request) const {
    auto header = request.headers.find("authorization");
    if (header == request.headers.end() || !header->second.starts_with("Bearer "))
        return std::nullopt;
    // Skips the seven characters of "Bearer "; the check above is case-sensitive and wants exactly
    // one space.
    auto it = m_accessTokens.find(header->second.substr(7));
    // A token is dead from the very millisecond of its expiry, which expire_access_tokens relies
    // on.
    if (it == m_accessTokens.end() || it->second.expiresMs <= m_clock())
        return std::nullopt;
    return it->second.grantId;
}

// The same expiry rule as bearerGrant(), for callers that hold the bare token.
bool OAuthServer::acceptsAccessToken(const std::string &token) const {
    auto it = m_accessTokens.find(token);
    return it != m_accessTokens.end() && it->second.expiresMs > m_clock();
}

CloudReply OAuthServer::revokeAll(const CloudRequest &request) {
    auto grant = bearerGrant(request);
    if (!grant)
        return oauthError(401, "invalid_token");
    m_revocations.push_back("revoke-all");
    // Removes the token that made this request as well; tokens of other sign-ins are left alone.
    std::erase_if(m_accessTokens, [&](const auto &entry) { return entry.second.grantId == *grant; });
    std::erase_if(m_refreshTokens, [&](const auto &entry) { return entry.second.grantId == *grant; });
    return jsonReply(200, json{{"revoked", true}});
}

CloudReply OAuthServer::user(const CloudRequest &request) {
    // Counted before the token check, so refused fetches are included.
    ++m_userFetches;
    if (!bearerGrant(request))
        return oauthError(401, "invalid_token");
    return jsonReply(200, m_user);
}

CloudReply OAuthServer::featureFlags(const CloudRequest &request) {
    ++m_flagFetches;
    if (!bearerGrant(request))
        return oauthError(401, "invalid_token");
    // By the setting, the flags go out either bare or wrapped as {"flags": ...}.
    return jsonReply(200, m_flagsEnvelope ? json{{"flags", m_flags}} : m_flags);
}

bool OAuthServer::applyOptions(const json &options, std::string &error) {
    if (!options.is_object()) {
        error = "options must be an object";
        return false;
    }
    // Options take effect one after another. If a later one has the wrong type, the call returns
    // false but those before it stay changed.
    try {
        if (options.contains("client_id"))
            m_clientId = options.at("client_id").get<std::string>();
        if (options.contains("expires_in"))
            m_expiresInSeconds = options.at("expires_in").get<int64_t>();
        if (options.contains("flags"))
            m_flags = options.at("flags");
        // Any text other than "bare" selects the wrapped form.
        if (options.contains("flags_form"))
            m_flagsEnvelope = options.at("flags_form").get<std::string>() != "bare";
        if (options.contains("user"))
            m_user = options.at("user");
        if (options.value("expire_access_tokens", false)) {
            const int64_t now = m_clock();
            // Expiry at the current time is enough, as the checks require it to lie in the future.
            // Refresh tokens are untouched, so a client can recover by refreshing.
            for (auto &[token, issued] : m_accessTokens)
                issued.expiresMs = now;
        }
    } catch (const json::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}

CloudReply OAuthServer::admin(const CloudRequest &request) {
    if (request.method == "DELETE") {
        // Resets only the counters and the revocation log; codes, tokens and settings survive.
        m_authorizations = m_exchanges = m_refreshes = m_flagFetches = m_userFetches = 0;
        m_revocations.clear();
        return jsonReply(200, json{{"ok", true}});
    }
    if (request.method == "POST") {
        // An empty body counts as {} and succeeds without changing anything. Parsing does not
        // throw here; bad JSON comes back as a discarded value.
        const json body = json::parse(request.body.empty() ? std::string("{}") : request.body, nullptr, false);
        std::string error;
        if (body.is_discarded() || !applyOptions(body, error))
            return jsonReply(400, json{{"error", body.is_discarded() ? std::string("invalid_json") : error}});
        return jsonReply(200, json{{"ok", true}});
    }
    // The two live counts are map sizes, so access tokens that have expired but were not revoked
    // are still included.
    return jsonReply(200, json{{"authorizations", m_authorizations},
                               {"exchanges", m_exchanges},
                               {"refreshes", m_refreshes},
                               {"flag_fetches", m_flagFetches},
                               {"user_fetches", m_userFetches},
                               {"revocations", m_revocations},
                               {"live_access_tokens", m_accessTokens.size()},
                               {"live_refresh_tokens", m_refreshTokens.size()},
                               {"expires_in", m_expiresInSeconds}});
}

} // namespace quenlark::cloud
