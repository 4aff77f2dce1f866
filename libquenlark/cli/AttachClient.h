// The attach client's steps: reaching the daemon (starting it when asked), the attach request
// and its reply with the session's pseudo-terminal master, raw mode, and the relay between the
// client's own terminal and the master.
//
// The relay runs on the calling thread, with one more thread that writes the session's output
// into the terminal. Signal handlers (on the calling thread only) set g_winch or restore the
// terminal and re-raise.
#pragma once

#include "Error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlark::connect {

using session::Error;
using session::Result;

inline constexpr std::size_t kAttachPayloadMax = 524288; // largest attach reply accepted
// The session's output waits for the terminal in a ring of this size: a burst costs one write
// however many pieces the master hands over, and the master is read on while the terminal is
// still taking earlier output.
inline constexpr std::size_t kRelayBufferSize = 262144;
inline constexpr std::size_t kInputBufferSize = 32768;

// Connects to the unix socket (close-on-exec). A path too long for an address gives
// "FileNotFound"; otherwise the system's failure ("FileNotFound", "ConnectionRefused", ...).
Result<int> tryConnect(const std::string &path);
// tryConnect; when nothing answers and spawn is set, starts the daemon beside this program and
// retries for 2 s ("DaemonUnavailable" after that).
Result<int> connectWithRetry(const std::string &path, bool spawn);
// Starts quenlark-session-daemon from this program's directory with --socket, in a new
// session, standard streams on /dev/null. Never waits for it.
Result<void> spawnDaemonDetached(const std::string &socketPath);

struct AttachReply {
    std::string line; // the reply line, without notifications that came before it
    int master = -1;  // the descriptor that came with it
};
// Sends "session.attach" and reads the reply up to its line feed, across as many receives as
// it takes. Notification lines that arrive first are skipped. A reply without a descriptor
// (every error reply) fails with "MissingFileDescriptor".
Result<AttachReply> attach(int socket, std::string_view sessionId);

// An attach reply read as JSON. It failed when it is not a JSON object, has a top-level "error"
// member or no "result" object; texts inside the result (a session titled "error") decide
// nothing. `replay` is the result's decoded "replayBase64", empty when absent or not base64.
struct AttachOutcome {
    bool failed = true;
    std::string replay;
};
AttachOutcome readAttachReply(std::string_view reply);

// Raw mode on descriptor 0 when it is a terminal; the attributes are saved for restoreTermios.
// Failures other than "not a terminal" are returned.
Result<void> enterRawMode(int fd);
void restoreTermios();
void installSignalHandlers();
// Until installSignalHandlers: SIGPIPE does nothing, so writes to a closed peer just fail.
void installEarlySigpipeHandler();
// Sends "session.resize" with the size of descriptor 1 over a short connection of its own.
void sendResize(const std::string &socketPath, std::string_view sessionId);
// Relays until the session's terminal or the input ends; output still waiting for the terminal
// is written before it returns. The daemon connection is drained meanwhile, so the daemon never
// waits on us for its notifications.
Result<void> runLoop(int master, int daemon, const std::string &socketPath, std::string_view sessionId);

Result<void> writeAllFd(int fd, std::string_view bytes);

} // namespace quenlark::connect
