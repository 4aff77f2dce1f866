#pragma once
// The session store's requests to the session daemon for daemon-backed
// terminals: creating a session (the daemon started first when it is not
// running; the session's environment built off the main thread) and
// verifying a saved one, each ending in a session id or the text the
// terminal's panel shows. Coroutines resumed on the caller's thread.

#include "process/DefaultShellPath.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace Quenlark {

class SessionController;

struct NativeSessionFailure {
    QString message;    // what the terminal's panel shows
    bool keepSessionId; // true when the daemon could not be asked at all
    std::string error;  // the error's description, for the log
};

inline constexpr char nativeSessionDaemonUnavailableMessage[] =
    "Saved terminal session could not be verified because the session daemon is unavailable.";
inline constexpr char nativeSessionGoneMessage[] = "Saved terminal session is no longer available.";
inline constexpr char nativeSessionStartFailedPrefix[] = "Failed to start terminal session: ";

struct NativeSessionRequest {
    std::optional<std::string> shell;
    std::optional<std::string> command;
    std::optional<std::string> workingDirectory;
    // Builds the session's environment; runs on a worker thread.
    std::function<Environment()> environment;
};

// A new session of 24 rows and 80 columns; its id, or the failure whose
// message starts "Failed to start terminal session: ".
QCoro::Task<std::expected<QString, NativeSessionFailure>> createNativeDaemonSession(SessionController &controller,
                                                                                    NativeSessionRequest request);
// Whether the saved session still runs. A daemon that cannot be reached keeps
// the id (the session may well be alive); an unknown or ended session does not.
QCoro::Task<std::expected<void, NativeSessionFailure>> verifyNativeDaemonSession(SessionController &controller,
                                                                                 QString sessionId);

} // namespace Quenlark
