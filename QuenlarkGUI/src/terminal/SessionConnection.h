#pragma once
// SessionConnection: the application's reading of the session client
// (session/Client.h), which makes the exchanges themselves: one connection
// per request with time limits on connecting and on the reply, the reply
// found by its id, attach with the pty master. Here: those limits, the
// replies decoded as JSON-RPC, and the client's failures in the
// application's terms. Any thread (the client's worker).

#include "terminal/SessionControllerError.h"

#include "session/Client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <string_view>

namespace Quenlark::SessionConnection {

struct Limits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds reply{10000};
};

// A failure of the client as the application reports it.
SessionControllerError errorOf(const quenlark::session::ClientError &error);

// The reply's "result": an "error" object fails first, then a missing result.
std::expected<nlohmann::json, SessionControllerError> decodeResult(std::string_view line);
// Succeeds unless the reply is not a JSON object or carries an "error" object.
std::expected<void, SessionControllerError> decodeVoid(std::string_view line);

} // namespace Quenlark::SessionConnection
