/*
 * Turns the application's calls into JSON-RPC exchanges with the session daemon and hands back
 * typed results or a SessionControllerError. A public method builds its parameters as a JSON
 * object and queues a blocking task on m_worker. That task runs m_client's exchange and decodes
 * the reply, while the coroutine waits on the future and then checks the shape of the result.
 * Since m_worker has a single thread, the tasks use m_client one after another. Attaching differs
 * from the rest: it makes sure of the daemon within its own task and passes open descriptors to
 * the caller.
 */
#include "terminal/SessionController.h"

#include "terminal/SessionHelperLookup.h"

#include "process/LoginShellEnvironment.h"

#include "session/Protocol.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace Quenlark {

namespace method = quenlark::session::protocol::method;
using Error = SessionControllerError;
using json = nlohmann::json;

namespace {

// An empty variable counts as unset, so callers fall through to their next choice. The value is
// copied because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> environmentValue(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// The account database comes before HOME, so a changed HOME does not move the default socket while
// the lookup works; /tmp is the last resort.
std::string accountHome() {
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    // The strings of the entry point into buffer, so the directory has to be copied into the
    // returned string before buffer goes out of scope.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return environmentValue("HOME").value_or("/tmp");
}

// T appears only in the return type and cannot be deduced, so callers name it, as in
// fail<SessionInfo>(...).
template <typename T> std::expected<T, Error> fail(Error error) { return std::unexpected(std::move(error)); }

// Wraps SessionInfo::decode so that its text reason becomes a decodingFailed error, the form in
// which the coroutines report every malformed session object.
std::expected<SessionInfo, Error> decodeInfo(const json &result) {
    std::string why;
    if (auto info = SessionInfo::decode(result, why))
        return *info;
    return fail<SessionInfo>(Error::decodingFailed(why));
}

// The daemon to start: the given executable, else the helper lookup's, if it
// is trusted; with the environment of the application's child processes.
std::optional<quenlark::session::DaemonCommand> daemonCommand(const std::optional<std::string> &executable) {
    // A configured executable replaces the lookup altogether: if it fails the check below, there
    // is no command, and the lookup is not tried instead.
    const std::optional<std::string> program =
        executable ? executable : locateSessionExecutable("quenlark-session-daemon", "QUENLARK_SESSION_DAEMON");
    if (!program || !isTrustedExecutable(*program))
        return std::nullopt;
    // The environment starts as an empty list rather than an absent one, because the loop below
    // appends to it, one KEY=value entry per variable.
    quenlark::session::DaemonCommand command{*program, std::vector<std::string>()};
    for (const auto &[key, value] : childProcessEnvironment(std::nullopt, processEnvironment()))
        command.environment->push_back(key + "=" + value);
    return command;
}

// The client's options: the socket looked up at each request (the environment
// may name another), the daemon looked up only when one must be started.
quenlark::session::ClientOptions clientOptions(const SessionControllerOptions &options) {
    quenlark::session::ClientOptions client;
    // The lambdas hold their own copies of the override and the executable, since the client calls
    // them long after the options passed in here may be gone.
    client.socketPath = [override = options.socketPathOverride] { return daemonSocketPath(override); };
    client.connectTimeout = options.limits.connect;
    client.replyTimeout = options.limits.reply;
    client.daemonCommand = [executable = options.daemonExecutable] { return daemonCommand(executable); };
    // The time allowed for a start is the interval times the number of probes: the defaults give
    // 100 ms * 20 = 2000 ms. A count of zero or less is raised to 1, which leaves one interval,
    // 100 ms.
    client.startTimeout = options.probeInterval * std::max(options.startProbes, 1);
    client.probeInterval = options.probeInterval;
    return client;
}

// A default-constructed json is null and would dump as "null"; it is sent as an empty object
// instead, so a caller may pass json() for a method without parameters.
std::string paramsText(const json &params) { return params.is_null() ? std::string("{}") : params.dump(); }

} // namespace

// The first non-empty source wins. With no override, no QUENLARK_SESSION_SOCKET and
// XDG_RUNTIME_DIR set to /run/user/1000, the result is /run/user/1000/quenlark-sessions.sock. The
// path is only composed here; whether a socket exists is not checked.
std::string daemonSocketPath(const std::optional<std::string> &socketPathOverride) {
    if (socketPathOverride && !socketPathOverride->empty())
        return *socketPathOverride;
    if (auto path = environmentValue("QUENLARK_SESSION_SOCKET"))
        return *path;
    if (auto runtime = environmentValue("XDG_RUNTIME_DIR"))
        return *runtime + "/quenlark-sessions.sock";
    return accountHome() + "/.quenlark/sessions.sock";
}

SessionController::SessionController(QObject *parent) : SessionController(Options(), parent) {}

SessionController::SessionController(Options options, QObject *parent)
    : QObject(parent), m_client(clientOptions(options)) {
    // One thread makes the pool a queue: tasks run in the order they were submitted and never use
    // m_client side by side. More threads would break both.
    m_worker.setMaxThreadCount(1);
    // A negative expiry keeps that thread alive between requests instead of ending it after an
    // idle period.
    m_worker.setExpiryTimeout(-1);
    m_worker.setObjectName(QStringLiteral("SessionController"));
}

// Queued tasks hold a bare this pointer and use m_client, so the destructor blocks until all of
// them have run. Destroying the controller can therefore take as long as the requests still
// waiting.
SessionController::~SessionController() { m_worker.waitForDone(); }

// Runs on the worker thread. A failure can come from the exchange itself, translated by errorOf,
// or from the reply's content, found by decodeResult; both reach the caller as the same error
// type.
SessionController::Result<SessionResult> SessionController::requestBlocking(std::string_view name, const json &params) {
    auto reply = m_client.request(name, paramsText(params));
    if (!reply)
        return std::unexpected(SessionConnection::errorOf(reply.error()));
    auto result = SessionConnection::decodeResult(*reply);
    if (!result)
        return std::unexpected(result.error());
    return SessionResult{std::move(*result)};
}

// Succeeds without a value once the client reports a running daemon. It blocks, so it is called
// from worker tasks only: by ensureDaemonRunning and at the start of attach.
SessionController::Result<void> SessionController::ensureDaemonBlocking() {
    if (auto running = m_client.ensureDaemon(); !running)
        return std::unexpected(SessionConnection::errorOf(running.error()));
    return {};
}

// The name and parameters are moved into the task, because it may run after the calling function's
// own arguments are gone.
QFuture<SessionController::Result<SessionResult>> SessionController::submit(std::string name, json params) {
    return QtConcurrent::run(&m_worker, [this, name = std::move(name), params = std::move(params)] {
        return requestBlocking(name, params);
    });
}

QCoro::Task<SessionController::Result<SessionResult>> SessionController::request(std::string name, json params) {
    QFuture<Result<SessionResult>> future = submit(std::move(name), std::move(params));
    Result<SessionResult> result = co_await future;
    co_return result;
}

// Differs from request in how the reply is judged: decodeVoid accepts a reply without a "result",
// which decodeResult would report as a failure. Use it for methods whose answer carries nothing of
// interest.
QCoro::Task<SessionController::Result<void>> SessionController::requestVoid(std::string name, json params) {
    QFuture<Result<void>> future =
        QtConcurrent::run(&m_worker, [this, name = std::move(name), params = std::move(params)] {
            auto reply = m_client.request(name, paramsText(params));
            if (!reply)
                return Result<void>(std::unexpected(SessionConnection::errorOf(reply.error())));
            return SessionConnection::decodeVoid(*reply);
        });
    Result<void> result = co_await future;
    co_return result;
}

QCoro::Task<SessionController::Result<void>> SessionController::ensureDaemonRunning() {
    QFuture<Result<void>> future = QtConcurrent::run(&m_worker, [this] { return ensureDaemonBlocking(); });
    Result<void> result = co_await future;
    co_return result;
}

// Only a failed request or a result that is not an object is an error. A member that is missing or
// of another type keeps its default: an empty version, pid 0, sessions 0.
QCoro::Task<SessionController::Result<SessionController::PingResult>> SessionController::ping() {
    QFuture<Result<SessionResult>> future = submit(std::string(method::DaemonPing), json::object());
    const Result<SessionResult> result = co_await future;
    if (!result)
        co_return std::unexpected(result.error());
    if (!result->value.is_object())
        co_return std::unexpected(Error::decodingFailed("ping result is not an object"));
    PingResult ping;
    const json &r = result->value;
    if (const auto it = r.find("version"); it != r.end() && it->is_string())
        ping.version = it->get<std::string>();
    if (const auto it = r.find("pid"); it != r.end() && it->is_number_integer())
        ping.pid = it->get<std::int32_t>();
    if (const auto it = r.find("sessions"); it != r.end() && it->is_number_integer())
        ping.sessions = it->get<std::int64_t>();
    co_return ping;
}

// Rows and columns are sent with every request, 24 by 80 unless the caller sets them. Absent
// optional members are left out of the parameters rather than sent as null.
QCoro::Task<SessionController::Result<SessionInfo>> SessionController::create(CreateOptions options) {
    json params = json::object({{"rows", options.rows}, {"cols", options.cols}});
    // The table points into options, which lives in the coroutine's frame, so the pointers stay
    // valid while params is filled.
    const std::pair<const char *, const std::optional<std::string> *> texts[] = {
        {"title", &options.title}, {"shell", &options.shell}, {"command", &options.command}, {"cwd", &options.cwd}};
    // *value is the optional itself and **value its string. A string that is present but empty is
    // still sent.
    for (const auto &[key, value] : texts)
        if (*value)
            params[key] = **value;
    if (options.env)
        params["env"] = json(*options.env);
    QFuture<Result<SessionResult>> future = submit(std::string(method::SessionCreate), std::move(params));
    const Result<SessionResult> result = co_await future;
    if (!result)
        co_return std::unexpected(result.error());
    co_return decodeInfo(result->value);
}

QCoro::Task<SessionController::Result<SessionController::AttachResult>>
SessionController::attach(std::string sessionId) {
    QFuture<Result<AttachResult>> future =
        QtConcurrent::run(&m_worker, [this, sessionId = std::move(sessionId)]() -> Result<AttachResult> {
            // Done inside the same task as the attach, so no other request of this controller can
            // run between the two steps.
            if (auto running = ensureDaemonBlocking(); !running)
                return std::unexpected(running.error());
            auto reply = m_client.attach(sessionId);
            if (!reply)
                return std::unexpected(SessionConnection::errorOf(reply.error()));
            // The output journal is for a client that shows the terminal (quenlark-session-connect).
            if (reply->journal >= 0)
                ::close(reply->journal);
            auto result = SessionConnection::decodeResult(reply->line);
            auto info = result ? decodeInfo(*result) : std::unexpected(result.error());
            // Without a decoded session the caller gets no AttachResult and could never close the
            // descriptors, so both are closed here before the error is returned.
            if (!info) {
                ::close(reply->master);
                ::close(reply->connection);
                return std::unexpected(info.error());
            }
            // From here the caller owns both descriptors; the controller keeps no copy and does
            // not close them later.
            return AttachResult{std::move(*info), reply->master, reply->connection};
        });
    Result<AttachResult> result = co_await future;
    co_return result;
}

// Works by session id alone, in a request of its own. Descriptors obtained from attach are not
// touched and remain the caller's to close.
QCoro::Task<SessionController::Result<void>> SessionController::detach(std::string sessionId) {
    json params = json::object({{"sessionId", sessionId}});
    QCoro::Task<Result<void>> task = requestVoid(std::string(method::SessionDetach), std::move(params));
    Result<void> result = co_await task;
    co_return result;
}

QCoro::Task<SessionController::Result<void>> SessionController::terminate(std::string sessionId) {
    json params = json::object({{"sessionId", sessionId}});
    QCoro::Task<Result<void>> task = requestVoid(std::string(method::SessionTerminate), std::move(params));
    Result<void> result = co_await task;
    co_return result;
}

// All or nothing: a single entry that does not decode fails the whole list, so callers never see a
// partial one. An empty array gives an empty vector.
QCoro::Task<SessionController::Result<std::vector<SessionInfo>>> SessionController::list() {
    QFuture<Result<SessionResult>> future = submit(std::string(method::SessionList), json::object());
    const Result<SessionResult> result = co_await future;
    if (!result)
        co_return std::unexpected(result.error());
    if (!result->value.is_array())
        co_return std::unexpected(Error::decodingFailed("session list is not an array"));
    std::vector<SessionInfo> sessions;
    for (const json &item : result->value) {
        auto info = decodeInfo(item);
        if (!info)
            co_return std::unexpected(info.error());
        sessions.push_back(std::move(*info));
    }
    co_return sessions;
}

QCoro::Task<SessionController::Result<SessionInfo>> SessionController::info(std::string sessionId) {
    json params = json::object({{"sessionId", sessionId}});
    QFuture<Result<SessionResult>> future = submit(std::string(method::SessionInfo), std::move(params));
    const Result<SessionResult> result = co_await future;
    if (!result)
        co_return std::unexpected(result.error());
    co_return decodeInfo(result->value);
}

// Columns come before rows here, while CreateOptions declares rows first. Both are 16-bit numbers,
// so the compiler does not notice swapped arguments.
QCoro::Task<SessionController::Result<void>> SessionController::resize(std::string sessionId, std::uint16_t cols,
                                                                       std::uint16_t rows) {
    json params = json::object({{"sessionId", sessionId}, {"cols", cols}, {"rows", rows}});
    QCoro::Task<Result<void>> task = requestVoid(std::string(method::SessionResize), std::move(params));
    Result<void> result = co_await task;
    co_return result;
}

// The line count is passed on unchanged, with no range check on this side.
QCoro::Task<SessionController::Result<std::string>> SessionController::capture(std::string sessionId,
                                                                               std::int64_t lines) {
    json params = json::object({{"sessionId", sessionId}, {"lines", lines}});
    QFuture<Result<SessionResult>> future = submit(std::string(method::SessionCapture), std::move(params));
    const Result<SessionResult> result = co_await future;
    if (!result)
        co_return std::unexpected(result.error());
    if (!result->value.is_object())
        co_return std::unexpected(Error::decodingFailed("capture result is not an object"));
    const auto text = result->value.find("text");
    // A missing or null "text" means nothing was captured and gives an empty string; a value of
    // another type is a decoding error.
    if (text == result->value.end() || text->is_null())
        co_return std::string();
    if (!text->is_string())
        co_return std::unexpected(Error::decodingFailed("member \"text\" is not a string"));
    co_return text->get<std::string>();
}

// The enter flag travels as its own member; no newline is added to the text here.
QCoro::Task<SessionController::Result<void>> SessionController::send(std::string sessionId, std::string text,
                                                                     bool enter) {
    json params = json::object({{"sessionId", sessionId}, {"text", text}, {"enter", enter}});
    QCoro::Task<Result<void>> task = requestVoid(std::string(method::SessionSend), std::move(params));
    Result<void> result = co_await task;
    co_return result;
}

QCoro::Task<SessionController::Result<void>> SessionController::sendKey(std::string sessionId, std::string key) {
    json params = json::object({{"sessionId", sessionId}, {"key", key}});
    QCoro::Task<Result<void>> task = requestVoid(std::string(method::SessionSendKey), std::move(params));
    Result<void> result = co_await task;
    co_return result;
}

} // namespace Quenlark
