/*
 * Renders a session error as one log line, choosing the wording by kind and adding the code only
 * for the daemon's own errors.
 */
#include "terminal/SessionControllerError.h"

namespace Quenlark {

std::string SessionControllerError::description() const {
    switch (m_kind) {
    case Kind::rpcError: return "session daemon error " + std::to_string(m_code) + ": " + m_message;
    case Kind::decodingFailed: return "session daemon reply not understood: " + m_message;
    case Kind::daemonUnavailable:
        return m_message.empty() ? "session daemon unavailable" : "session daemon unavailable: " + m_message;
    case Kind::attachMissingFd: return "session daemon attach reply came without a descriptor";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace Quenlark
