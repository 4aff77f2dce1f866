// The daemon's wire format: JSON-RPC 2.0 line shapes, one compact JSON text per line.
//
// Every name, code and limit of the protocol lives here, so the daemon, the attach client and
// the tests share one vocabulary. Lines are built whole in memory and end with one line feed.
#pragma once

#include "Error.h"
#include "JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlark::session::protocol {

// The protocol's version. A client names it in its "daemon.ping" ("version"); the daemon answers
// a client of another version with VersionMismatch, and the client refuses a daemon whose ping
// answer names another, so neither talks to the other past the first exchange.
inline constexpr std::string_view kVersion = "0.1.0";

// Longest request line accepted, not counting its line feed.
inline constexpr std::size_t kMaxLineBytes = 1048576;
// The attach reply replays at most this many of the newest scrollback bytes.
inline constexpr std::size_t kReplayLimit = 262144;
// Connections served at once; one more is answered "TooManyConnections" and closed.
inline constexpr std::size_t kMaxConnections = 256;
// A connection that sent no request for this long and holds no attachment is closed.
inline constexpr std::int64_t kConnectionIdleSeconds = 600;

namespace method {
inline constexpr std::string_view DaemonPing = "daemon.ping";
inline constexpr std::string_view DaemonShutdown = "daemon.shutdown";
inline constexpr std::string_view SessionCreate = "session.create";
inline constexpr std::string_view SessionAttach = "session.attach";
inline constexpr std::string_view SessionDetach = "session.detach";
inline constexpr std::string_view SessionTerminate = "session.terminate";
inline constexpr std::string_view SessionList = "session.list";
inline constexpr std::string_view SessionInfo = "session.info";
inline constexpr std::string_view SessionResize = "session.resize";
inline constexpr std::string_view SessionCapture = "session.capture";
inline constexpr std::string_view SessionSend = "session.send";
inline constexpr std::string_view SessionSendKey = "session.sendKey";
} // namespace method

namespace notification {
inline constexpr std::string_view ForegroundChanged = "foreground_changed";
inline constexpr std::string_view SessionExited = "session_exited";
} // namespace notification

namespace code {
inline constexpr int ReadFailed = -32700;     // the line could not be read; the connection closes
inline constexpr int InvalidRequest = -32600; // not JSON, or not an object with a string "method"
inline constexpr int UnknownMethod = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int SessionState = -32000; // no such session, or not attachable/detachable
inline constexpr int Internal = -32603;
inline constexpr int VersionMismatch = -32001; // the ping named another protocol version
} // namespace code

namespace message {
inline constexpr std::string_view UnknownMethod = "unknown method";
inline constexpr std::string_view SessionNotFound = "session not found";
inline constexpr std::string_view SessionIdRequired = "sessionId is required";
inline constexpr std::string_view KeyRequired = "key is required";
inline constexpr std::string_view VersionMismatch = "protocol version mismatch";
} // namespace message

// One parsed request line.
struct Request {
    JsonValue document;
    std::string idText; // the "id" member as compact JSON, "null" when absent
    std::string method;

    // The "params" member whatever its type, or nullptr.
    const JsonValue *params() const { return document.member("params"); }
};

// Parses a request line. Failures: the JSON parser's ("SyntaxError", "UnexpectedEndOfInput",
// "DuplicateField", "NestingTooDeep") or "InvalidRequest" (no object with a string "method").
Result<Request> parseRequest(std::string_view line);

// {"jsonrpc":"2.0","id":<id>,"result":<json>}\n with the JSON text inserted verbatim.
std::string resultLine(std::string_view idText, std::string_view resultJson);
// {"jsonrpc":"2.0","id":<id>,"error":{"code":<code>,"message":"<message>"}}\n
std::string errorLine(std::string_view idText, int code, std::string_view message);
// {"jsonrpc":"2.0","method":"<method>","params":<json>}\n
std::string notificationLine(std::string_view method, std::string_view paramsJson);

// True when the line, after trimming space, tab, LF, CR, VT and FF, is empty.
bool isBlankLine(std::string_view line);

} // namespace quenlark::session::protocol
