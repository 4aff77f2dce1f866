#pragma once
// SessionController: the application's client of quenlark-session-daemon, a
// Qt wrapper over the session client (session/Client.h) that the attach
// client uses too. Every request is one connection (connect, one line out,
// the reply line with its id back, close) made on the controller's own worker
// thread, one request at a time in arrival order, each with a connect and a
// reply time limit; callers resume on their own thread. ensureDaemonRunning
// starts the daemon (detached, so it outlives the application) only when
// connecting found no socket or was refused; callers that ask at once share
// that one start.

#include "terminal/SessionConnection.h"
#include "terminal/SessionControllerError.h"
#include "terminal/SessionInfo.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// The daemon's socket: the override, QUENLARK_SESSION_SOCKET,
// $XDG_RUNTIME_DIR/quenlark-sessions.sock, else ~/.quenlark/sessions.sock of
// the account's home directory. Empty values count as unset.
std::string daemonSocketPath(const std::optional<std::string> &socketPathOverride = std::nullopt);

struct SessionControllerOptions {
    std::optional<std::string> socketPathOverride;
    SessionConnection::Limits limits;
    // The daemon executable; absent means the helper lookup.
    std::optional<std::string> daemonExecutable;
    int startProbes = 20;
    std::chrono::milliseconds probeInterval{100};
};

// A reply's "result" (wrapped: a bare JSON value compares with anything).
struct SessionResult {
    nlohmann::json value;
};

class SessionController : public QObject {
    Q_OBJECT

public:
    template <typename T> using Result = std::expected<T, SessionControllerError>;

    struct PingResult {
        std::string version;
        std::int32_t pid = 0;
        std::int64_t sessions = 0;
    };
    struct AttachResult {
        SessionInfo info;
        int fd = -1;         // the session's pty master; the caller closes it
        int connection = -1; // the attaching connection; closing it detaches the session
    };
    struct CreateOptions {
        std::optional<std::string> title;
        std::optional<std::string> shell;
        std::optional<std::string> command;
        std::optional<std::string> cwd;
        std::optional<std::map<std::string, std::string>> env;
        std::uint16_t rows = 24;
        std::uint16_t cols = 80;
    };
    using Options = SessionControllerOptions;

    explicit SessionController(QObject *parent = nullptr);
    explicit SessionController(Options options, QObject *parent = nullptr);
    ~SessionController() override;

    QCoro::Task<Result<PingResult>> ping();
    QCoro::Task<Result<SessionInfo>> create(CreateOptions options);
    QCoro::Task<Result<AttachResult>> attach(std::string sessionId);
    QCoro::Task<Result<void>> detach(std::string sessionId);
    QCoro::Task<Result<void>> terminate(std::string sessionId);
    QCoro::Task<Result<std::vector<SessionInfo>>> list();
    QCoro::Task<Result<SessionInfo>> info(std::string sessionId);
    QCoro::Task<Result<void>> resize(std::string sessionId, std::uint16_t cols, std::uint16_t rows);
    QCoro::Task<Result<std::string>> capture(std::string sessionId, std::int64_t lines);
    QCoro::Task<Result<void>> send(std::string sessionId, std::string text, bool enter);
    QCoro::Task<Result<void>> sendKey(std::string sessionId, std::string key);
    QCoro::Task<Result<void>> ensureDaemonRunning();

    // Any method: the reply's "result", or success unless it carries an error.
    QCoro::Task<Result<SessionResult>> request(std::string method, nlohmann::json params);
    QCoro::Task<Result<void>> requestVoid(std::string method, nlohmann::json params);

    // Daemons this controller started (tests).
    int daemonsStarted() const { return m_client.daemonsStarted(); }

private:
    QFuture<Result<SessionResult>> submit(std::string method, nlohmann::json params);
    // Worker thread.
    Result<SessionResult> requestBlocking(std::string_view method, const nlohmann::json &params);
    Result<void> ensureDaemonBlocking();

    quenlark::session::Client m_client;
    QThreadPool m_worker;
};

} // namespace Quenlark
