// The running core of quenlark-session-daemon: the listening socket, one thread per client,
// the session table, notifications to every client, and the idle exit.
//
// The accept loop sleeps until something needs it: a connection, a stop signal, a queued
// notification or a request (both wake it through a pipe), or the next deadline (the idle
// exit, an idle connection, the end of an accept pause). An idle daemon never wakes.
//
// Threads: the main thread runs run() (accept loop, notification flush, idle check) and
// teardown; each client has a detached thread running its request loop and the method
// handlers; each session's reader thread queues notifications through the event sink.
// m_lock guards m_connections and m_pending only and is never held while writing to a socket,
// calling into a session, or dropping the last reference of a connection or session.
#pragma once

#include "ClientConnection.h"
#include "Error.h"
#include "Protocol.h"
#include "SessionManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenlark::session {

class Server {
public:
    // How long one notification may wait for a client's write lock and socket before the
    // client is dropped, and how long a reply may wait.
    static constexpr int kNotificationWriteTimeoutMs = 1000;
    static constexpr int kReplyWriteTimeoutMs = 30000;

    // Prepares the socket: the directory must be a real directory of ours with mode 0700 (only
    // <home>/.quenlark is narrowed to it when wider), a
    // daemon already answering on the path is an error ("AddressInUse"), a stale socket file
    // is removed. Failures: "InsecureSocketDirectory", "AddressInUse", "NameTooLong",
    // "PermissionDenied", the system's failure names.
    static Result<std::unique_ptr<Server>> init(const std::string &socketPath, std::int64_t idleSeconds);
    ~Server();

    // Serves until "daemon.shutdown", the idle exit, or `stopFd` (when set) turning readable.
    Result<void> run();
    void setStopDescriptor(int stopFd) { m_stopFd = stopFd; }
    // At most `maxConnections` clients at once; a connection without requests and without an
    // attachment for `idleSeconds` (0: never) is closed. Set before run().
    void setConnectionLimits(std::size_t maxConnections, std::int64_t idleSeconds) {
        m_maxConnections = maxConnections;
        m_connectionIdleSeconds = idleSeconds;
    }
    // Closes the socket and every connection, removes the socket file, terminates every
    // session. Safe to call twice.
    void deinit();
    // True once no client thread is running any more (the server may then be destroyed).
    bool clientsFinished() const { return m_activeClients == 0; }

    const std::string &socketPath() const { return m_socketPath; }

private:
    friend struct ClientThreadStart;
    Server(std::string socketPath, std::int64_t idleSeconds, int listenFd);

    // accept loop helpers (main thread)
    bool shouldExitForIdle() const;
    Result<void> flushPendingEvents();
    Result<void> broadcast(const std::string &line);
    void startClientThread(int fd);
    void acceptOne();
    void shedAtDescriptorLimit(int err);
    void refuseConnection(int fd, Error why);
    void closeIdleConnections();
    int nextTurnTimeoutMs();
    void wakeLoop();
    void drainLoopWake();

    // client threads
    void handleClientThread(int fd);
    void handleClient(const std::shared_ptr<ClientConnection> &connection);
    bool registerConnection(const std::shared_ptr<ClientConnection> &connection);
    void unregisterConnection(const std::shared_ptr<ClientConnection> &connection);
    void detachConnectionSessions(ClientConnection &connection);
    void closeConnections();
    void clearAttachedSession(const std::string &sessionId);
    std::vector<std::shared_ptr<ClientConnection>> connectionsSnapshot();
    // Runs fn on each connection of a snapshot, outside the lock; false when no snapshot
    // could be made (memory).
    template <class Fn> bool forEachConnection(Fn fn);
    void touch();

    // notifications (session reader threads)
    void handleNativeEvent(const SessionEvent &event);
    void enqueueNotification(std::string line);

    // request methods (ServerMethods.cpp)
    Result<void> dispatch(ClientConnection &connection, const protocol::Request &request);
    Result<void> reply(ClientConnection &connection, const protocol::Request &request, std::string_view json);
    Result<void> writeError(ClientConnection &connection, std::string_view idText, int code, std::string_view message);
    std::shared_ptr<NativeSession> requiredSession(ClientConnection &connection, const protocol::Request &request,
                                                   Result<void> &answered);
    Result<void> ping(ClientConnection &c, const protocol::Request &r);
    Result<void> shutdownDaemon(ClientConnection &c, const protocol::Request &r);
    Result<void> createSession(ClientConnection &c, const protocol::Request &r);
    Result<void> attachSession(ClientConnection &c, const protocol::Request &r);
    Result<void> detachSession(ClientConnection &c, const protocol::Request &r);
    Result<void> terminateSession(ClientConnection &c, const protocol::Request &r);
    Result<void> listSessions(ClientConnection &c, const protocol::Request &r);
    Result<void> sessionInfo(ClientConnection &c, const protocol::Request &r);
    Result<void> resizeSession(ClientConnection &c, const protocol::Request &r);
    Result<void> captureSession(ClientConnection &c, const protocol::Request &r);
    Result<void> sendText(ClientConnection &c, const protocol::Request &r);
    Result<void> sendKey(ClientConnection &c, const protocol::Request &r);

    std::mutex m_lock; // guards m_connections, m_pending
    std::string m_socketPath;
    SessionManager m_sessions;
    std::vector<std::shared_ptr<ClientConnection>> m_connections;
    std::vector<std::string> m_pending;
    std::atomic<std::int64_t> m_activeClients{0};
    std::atomic<std::int64_t> m_lastActivity{0}; // whole seconds since the epoch
    std::int64_t m_idleSeconds;
    int m_listenFd;
    int m_stopFd = -1;
    int m_spareFd = -1; // given up to accept and refuse one client when descriptors run out
    std::int64_t m_acceptPausedUntilMs = 0;
    int m_loopWake[2] = {-1, -1}; // self-pipe that ends the accept loop's wait
    std::size_t m_maxConnections = protocol::kMaxConnections;
    std::int64_t m_connectionIdleSeconds = protocol::kConnectionIdleSeconds;
    std::atomic<bool> m_running{true};
    bool m_deinitDone = false;
};

// Answers true when something accepts a connection on the unix socket path.
bool socketAnswers(const std::string &path);

// The splice of "replayBase64" into a session-info object: the object without its closing
// brace, then ,"replayBase64":"<base64>"}. Anything not ending in "}" comes back unchanged.
std::string spliceReplayField(std::string_view info, std::string_view base64);
// The last `limit` bytes (all of them when shorter).
std::string_view truncatedReplay(std::string_view bytes, std::size_t limit);

} // namespace quenlark::session
