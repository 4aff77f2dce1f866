// Endpoints derived from a session's configured URLs.
#pragma once

#include "base/CoreError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::core {

struct Endpoint {
    std::string host;
    uint16_t port = 0;
    bool tls = false; // "https://" and "wss://" URLs; connections use TLS exactly when set

    bool operator==(const Endpoint &) const = default;
};

struct Endpoints {
    Endpoint shape;
    Endpoint base;
    Endpoint terminal;
    std::string baseUrl; // as configured (the WebSocket Origin)
};

// Scheme prefix (case-sensitive), host up to the first "/", optional ":port";
// without a port a TLS URL gets 443 and any other URL `defaultPort`.
// A port that is empty, not decimal or above 65535 is a TransportError; the
// host is not validated (it may be empty).
CoreResult<Endpoint> parseEndpoint(std::string_view url, uint16_t defaultPort);

// Base from base_url (default port 4000); shape from shape_proxy_url (3001)
// else the base; terminal from ws_pty_url (the base's port) else the base.
CoreResult<Endpoints> resolveEndpoints(std::string_view baseUrl, const std::optional<std::string> &shapeProxyUrl,
                                       const std::optional<std::string> &wsPtyUrl);

} // namespace quenlark::core
