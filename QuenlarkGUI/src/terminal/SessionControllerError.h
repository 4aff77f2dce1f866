#pragma once
// The one error of the session-daemon client: the daemon's own error object,
// a reply that could not be decoded, no daemon to talk to (with why), or an
// attach reply without its descriptor.

#include <cstdint>
#include <string>

namespace Quenlark {

class SessionControllerError {
public:
    enum class Kind { rpcError, decodingFailed, daemonUnavailable, attachMissingFd };
    // Why the daemon was unavailable; only the first two let the client start one.
    enum class Unavailable { noSocket, refused, timedOut, other };

    static SessionControllerError rpcError(std::int64_t code, std::string message) {
        return {Kind::rpcError, code, std::move(message), Unavailable::other};
    }
    static SessionControllerError decodingFailed(std::string message) {
        return {Kind::decodingFailed, 0, std::move(message), Unavailable::other};
    }
    static SessionControllerError daemonUnavailable(Unavailable reason = Unavailable::other, std::string detail = {}) {
        return {Kind::daemonUnavailable, 0, std::move(detail), reason};
    }
    static SessionControllerError attachMissingFd() { return {Kind::attachMissingFd, 0, {}, Unavailable::other}; }

    Kind kind() const { return m_kind; }
    std::int64_t code() const { return m_code; }
    const std::string &message() const { return m_message; }
    Unavailable unavailable() const { return m_unavailable; }
    // A line for logs: "session daemon unavailable: connection refused" and the like.
    std::string description() const;

    friend bool operator==(const SessionControllerError &, const SessionControllerError &) = default;

private:
    SessionControllerError(Kind kind, std::int64_t code, std::string message, Unavailable unavailable)
        : m_kind(kind), m_code(code), m_message(std::move(message)), m_unavailable(unavailable) {}

    Kind m_kind;
    std::int64_t m_code;
    std::string m_message;
    Unavailable m_unavailable;
};

} // namespace Quenlark
