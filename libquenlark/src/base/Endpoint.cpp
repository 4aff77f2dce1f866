/*
 * Splits configured URLs into host, port and TLS flag, and fills a session's three endpoints from
 * them. The base is parsed first, because it supplies the terminal's default port and stands in
 * for a shape or terminal URL that is absent. The first URL that fails to parse ends the whole
 * resolution with its error.
 */
#include "base/Endpoint.h"

#include <array>

namespace quenlark::core {

CoreResult<Endpoint> parseEndpoint(std::string_view url, uint16_t defaultPort) {
    struct Scheme {
        std::string_view prefix;
        bool tls;
    };
    static constexpr std::array<Scheme, 4> schemes = {{
        {"http://", false},
        {"https://", true},
        {"ws://", false},
        {"wss://", true},
    }};
    Endpoint endpoint;
    for (const Scheme &scheme : schemes) {
        if (url.starts_with(scheme.prefix)) {
            url.remove_prefix(scheme.prefix.size());
            endpoint.tls = scheme.tls;
            break;
        }
    }
    if (const size_t slash = url.find('/'); slash != std::string_view::npos)
        url = url.substr(0, slash);

    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) {
        endpoint.host = std::string(url);
        endpoint.port = endpoint.tls ? 443 : defaultPort; // TLS URLs without a port mean the TLS port
        return endpoint;
    }
    std::string_view port = url.substr(colon + 1);
    if (port.starts_with('+'))
        port.remove_prefix(1);
    if (port.empty())
        return std::unexpected(CoreError::TransportError);
    // Checking after each digit keeps the value at or below 655359 before the check, so a long run
    // of digits cannot overflow: "65536" fails at its last digit.
    uint32_t value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::unexpected(CoreError::TransportError);
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535)
            return std::unexpected(CoreError::TransportError);
    }
    endpoint.host = std::string(url.substr(0, colon));
    endpoint.port = static_cast<uint16_t>(value);
    return endpoint;
}

CoreResult<Endpoints> resolveEndpoints(std::string_view baseUrl, const std::optional<std::string> &shapeProxyUrl,
                                       const std::optional<std::string> &wsPtyUrl) {
    Endpoints endpoints;
    auto base = parseEndpoint(baseUrl, 4000);
    if (!base)
        return std::unexpected(base.error());
    endpoints.base = *base;
    if (shapeProxyUrl) {
        auto shape = parseEndpoint(*shapeProxyUrl, 3001);
        if (!shape)
            return std::unexpected(shape.error());
        endpoints.shape = *shape;
    } else {
        endpoints.shape = endpoints.base;
    }
    if (wsPtyUrl) {
        auto terminal = parseEndpoint(*wsPtyUrl, endpoints.base.port);
        if (!terminal)
            return std::unexpected(terminal.error());
        endpoints.terminal = *terminal;
    } else {
        endpoints.terminal = endpoints.base;
    }
    endpoints.baseUrl = std::string(baseUrl);
    return endpoints;
}

} // namespace quenlark::core
