// The attach client's steps around the session client (session/Client.h), which reaches the
// daemon, starts it when asked and attaches: the client's options, the attach reply read as
// JSON, raw mode, and the relay between the client's own terminal and the session's master.
//
// The relay runs on the calling thread, with one more thread that writes the session's output
// into the terminal when the terminal does not take it at once (while it does, the relay writes
// it itself). Signal handlers (on the calling thread only) set g_winch or restore the
// terminal and re-raise.
#pragma once

#include "session/Client.h"
#include "session/Error.h"
#include "session/OutputJournal.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quenlark::connect {

using session::Error;
using session::Result;

// The session's output waits for the terminal in a ring of this size: a burst costs one write
// however many pieces the master hands over, and the master is read on while the terminal is
// still taking earlier output.
inline constexpr std::size_t kRelayBufferSize = 262144;
inline constexpr std::size_t kInputBufferSize = 32768;

// The client of quenlark-session-connect on that socket. With `spawnDaemon`, the daemon it
// starts is quenlark-session-daemon from this program's directory, with this environment.
session::ClientOptions clientOptions(const std::string &socketPath, bool spawnDaemon);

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
// The terminal answers the queries the replay repeats (a cursor report, a device attribute
// request that a program sent long ago); those answers are not the user's and must not reach the
// session. Whether the replay asks the terminal anything (ECMA-48 DSR and DA, DECRQM, xterm's
// window reports and OSC colour queries):
bool replayAsksTheTerminal(std::string_view replay);
// After the replay was written to `out`, asks the terminal for its status (DSR 5) and reads `in`
// until that answer (and the answers to the replay's own status requests) came; what came before
// is dropped. Returns what followed the answer, for the session. A terminal that does not answer
// within `limit` gets everything read back, as typed.
Result<std::string> settleReplayAnswers(int in, int out, std::string_view replay, std::chrono::milliseconds limit);
inline constexpr std::string_view kStatusRequest = "\x1b[5n";
inline constexpr std::string_view kStatusAnswer = "\x1b[0n";

// Sends "session.resize" with the size of descriptor 1 over a short connection of its own.
void sendResize(session::Client &client, std::string_view sessionId);
// Relays until the session's terminal or the input ends; output still waiting for the terminal
// is written before it returns. The daemon connection is drained meanwhile, so the daemon never
// waits on us for its notifications.
// Window changes are sent through `resizes`. Every read of the master is recorded in `journal`
// (when given) before it is shown, so the daemon keeps what this client showed.
Result<void> runLoop(int master, int daemon, session::Client &resizes, std::string_view sessionId,
                     session::OutputJournal *journal = nullptr);

Result<void> writeAllFd(int fd, std::string_view bytes);

} // namespace quenlark::connect
