#pragma once
// SessionConnection: one exchange with the session daemon on its unix socket,
// blocking, with a time limit on connecting and on the reply. A request is
// one line {"id":N,"method":M,"params":{...}}; the reply is the first line
// that carries N (notification lines on the way are skipped). Attach also
// takes the pty master descriptor that comes with its reply, reads on to the
// line feed, and leaves the connection open: the daemon detaches the session
// when it closes. Any thread (the client's worker).

#include "terminal/SessionControllerError.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace Quenlark::SessionConnection {

struct Limits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds reply{10000};
};

// Longest reply line read (a longer one fails as "response too large").
inline constexpr std::size_t kMaxReplyBytes = 8 * 1024 * 1024;
// Longest attach reply (session info and the base64 replay).
inline constexpr std::size_t kMaxAttachReplyBytes = 524288;
// Longest socket path a unix address holds.
inline constexpr std::size_t kMaxSocketPathBytes = 103;

std::string requestLine(std::int64_t id, std::string_view method, const nlohmann::json &params);

// Sends the line and returns the reply line (without its line feed).
std::expected<std::string, SessionControllerError> exchange(const std::string &socketPath, std::int64_t id,
                                                            const std::string &line, const Limits &limits);

struct AttachReply {
    std::string line;
    int fd = -1;         // the session's pty master; the caller's
    int connection = -1; // the attaching connection; closing it detaches
};
std::expected<AttachReply, SessionControllerError>
exchangeWithDescriptor(const std::string &socketPath, std::int64_t id, const std::string &line, const Limits &limits);

// The reply's "result": an "error" object fails first, then a missing result.
std::expected<nlohmann::json, SessionControllerError> decodeResult(std::string_view line);
// Succeeds unless the reply is not a JSON object or carries an "error" object.
std::expected<void, SessionControllerError> decodeVoid(std::string_view line);

} // namespace Quenlark::SessionConnection
