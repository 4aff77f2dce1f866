// The one client of quenlark-session-daemon, shared by quenlark-session-connect and the
// application: connecting with a deadline, starting the daemon when none answers, requests
// answered by id, and attach with the session's pseudo-terminal master.
//
// A request is one connection: connect, one request line out, then lines in until the one that
// carries the request's id (notifications and replies to other ids on the way are skipped), each
// step within its deadline. Attach keeps its connection open, since the daemon detaches the
// session when it closes; the master comes with the reply's bytes (SCM_RIGHTS).
//
// Every call blocks. Any thread may call, and calls may overlap: each has its own connection,
// and starting the daemon is serialised (see ensureDaemon).
#pragma once

#include "DaemonLaunch.h"
#include "Error.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::session {

// Why a call failed: the step it failed in, the failure's name, and what came with it.
struct ClientError {
    enum class Step { Connect, Send, Receive, Start };

    Step step = Step::Connect;
    // Connect: FileNotFound (no socket), ConnectionRefused (nobody listens), NameTooLong (no
    //   address holds the path), Timeout, or the system's failure.
    // Send: Timeout or the system's failure.
    // Receive: Timeout, ConnectionClosed (closed before the reply), ReplyTooLarge,
    //   MissingFileDescriptor (an attach reply without its descriptor), UnexpectedReply (a
    //   ping answered with something other than a result), VersionMismatch (the daemon speaks
    //   another protocol version: it refused ours, or its ping answer names another), or the
    //   system's failure.
    // Start: FileNotFound (no daemon program to start), DaemonUnavailable (the started daemon
    //   did not answer in time), or the failure to start it.
    Error error = Error::Unexpected;
    int systemError = 0; // the errno behind it, when a system call failed
    std::string reply;   // MissingFileDescriptor, UnexpectedReply: the reply line that came

    // Nothing answers at the socket: the one case in which a daemon is started.
    bool noDaemon() const {
        return step == Step::Connect && (error == Error::FileNotFound || error == Error::ConnectionRefused);
    }
    friend bool operator==(const ClientError &, const ClientError &) = default;
};

template <class T> using ClientResult = std::expected<T, ClientError>;

struct ClientOptions {
    // The daemon's socket, asked for at each connection, so a client may follow its environment.
    std::function<std::string()> socketPath;
    std::chrono::milliseconds connectTimeout{2000};
    // From the request's first byte out to the last byte of its reply.
    std::chrono::milliseconds replyTimeout{10000};
    // The daemon to start, asked for only when one must be started. Unset, or nothing: none is.
    std::function<std::optional<DaemonCommand>()> daemonCommand;
    // After a start, the daemon is pinged every probeInterval until startTimeout has passed.
    std::chrono::milliseconds startTimeout{2000};
    std::chrono::milliseconds probeInterval{50};
};

// An attached session. The master and the connection are the caller's; closing the connection
// detaches the session.
struct Attachment {
    std::string line; // the reply, without its line feed
    int master = -1;
    int connection = -1;
    // The output journal (session/OutputJournal.h) where the client records what it reads from
    // the master; -1 when the daemon sent none.
    int journal = -1;
};

class Client {
public:
    // Longest reply line read; an attach reply (session info and replay) has a smaller bound.
    static constexpr std::size_t kMaxReplyBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kMaxAttachReplyBytes = 524288;

    explicit Client(ClientOptions options);

    // One request on a connection of its own; `paramsJson` is a JSON object text. Returns the
    // reply line without its line feed, whatever it says: reading it is the caller's.
    ClientResult<std::string> request(std::string_view method, std::string_view paramsJson = "{}");
    // "session.attach" on a connection that stays open.
    ClientResult<Attachment> attach(std::string_view sessionId);
    // Pings the daemon. When nothing answers at the socket and there is a daemon to start,
    // starts it detached (it outlives us) and pings until it answers. A daemon that answered
    // oddly or slowly, or speaks another protocol version, is never replaced: its sessions would
    // be lost. One start at a time:
    // callers that ask meanwhile wait, then find the daemon it started.
    ClientResult<void> ensureDaemon();

    // The steps on a connection the caller holds (a daemon connection, a socket pair in tests).
    // connect gives a non-blocking, close-on-exec socket; attachOn's Attachment carries the
    // connection it was given.
    ClientResult<int> connect() const;
    ClientResult<std::string> requestOn(int connection, std::string_view method, std::string_view paramsJson);
    ClientResult<Attachment> attachOn(int connection, std::string_view sessionId);

    // Daemons this client started.
    int daemonsStarted() const { return m_daemonsStarted.load(); }
    const ClientOptions &options() const { return m_options; }

private:
    ClientResult<void> ping();

    const ClientOptions m_options;
    std::atomic<std::int64_t> m_nextId{0};
    std::atomic<int> m_daemonsStarted{0};
    std::mutex m_startMutex; // held through a whole ensureDaemon
};

// {"jsonrpc":"2.0","id":<id>,"method":"<method>","params":<params>}\n
std::string requestLine(std::int64_t id, std::string_view method, std::string_view paramsJson);

} // namespace quenlark::session
