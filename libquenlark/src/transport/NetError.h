// Failure names of the network transport's connections, HTTP exchanges, shape
// polls and write routes.
#pragma once

#include <expected>
#include <string_view>

namespace quenlark::transport {

enum class NetError {
    OutOfMemory,
    IoError, // connecting, TLS, reading or writing failed
    // Opening for a request: the resolver's answers, and every address refused.
    UnknownHostName, // no such name (or no address for it)
    TemporaryNameServerFailure,
    NameServerFailure,
    HostLacksNetworkAddresses,
    ServiceUnavailable,
    AddressFamilyNotSupported,
    ConnectionRefused,
    TimedOut,            // a connect or read deadline passed
    Cancelled,           // the request was interrupted (unsubscribe, shutdown)
    InsecureCredentials, // a bearer would travel in clear to a host that is not loopback
    InvalidHeaderValue,  // CR, LF or NUL in a header value
    HttpMalformed,
    ShortRead,
    BodyTooLarge,
    Truncated,
    InvalidCharacter,
    Overflow,
    Unauthorized,
    Forbidden,
    BadStatus,
    MissingElectricHeader,
    OffsetRegression,
    JsonMalformed,
    UnknownOperation,
    UnknownActionKind,
    InvalidPayload,
    MissingField,
    UnsupportedEncoding, // a body in a content coding nobody asked for (gzip, ...)
};

std::string_view netErrorName(NetError error);
// The name of a getaddrinfo() failure (an EAI_ code); IoError for one it has none for.
NetError resolverFailure(int eaiCode);

template <typename T> using NetResult = std::expected<T, NetError>;

} // namespace quenlark::transport
