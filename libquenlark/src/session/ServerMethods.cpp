// The daemon's request methods: dispatch by name and one handler per method. Each handler
// writes its own reply; a handler that returns a failure gets -32603 with the failure's name.
#include "Base64.h"
#include "Params.h"
#include "Server.h"

#include <unistd.h>

namespace quenlark::session {

using protocol::Request;
namespace code = protocol::code;
namespace message = protocol::message;
namespace method = protocol::method;

// Finds the handler whose table name equals the request's method exactly, runs it on this server
// and passes its result back unchanged. The handlers share one signature, so a new method takes a
// handler of that shape and one row in the table.
Result<void> Server::dispatch(ClientConnection &c, const Request &r) {
    using Handler = Result<void> (Server::*)(ClientConnection &, const Request &);
    struct Route {
        std::string_view name;
        Handler handler;
    };
    static constexpr Route routes[] = {
        {method::DaemonPing, &Server::ping},
        {method::DaemonShutdown, &Server::shutdownDaemon},
        {method::SessionCreate, &Server::createSession},
        {method::SessionAttach, &Server::attachSession},
        {method::SessionDetach, &Server::detachSession},
        {method::SessionTerminate, &Server::terminateSession},
        {method::SessionList, &Server::listSessions},
        {method::SessionInfo, &Server::sessionInfo},
        {method::SessionResize, &Server::resizeSession},
        {method::SessionCapture, &Server::captureSession},
        {method::SessionSend, &Server::sendText},
        {method::SessionSendKey, &Server::sendKey},
    };
    for (const Route &route : routes)
        if (route.name == r.method)
            return (this->*route.handler)(c, r);
    // An unknown name is answered here, so the result only says whether that error could be
    // written.
    return writeError(c, r.idText, code::UnknownMethod, message::UnknownMethod);
}

// `json` goes into the result line as it stands, so it must already be a complete JSON value such
// as {"ok":true}.
Result<void> Server::reply(ClientConnection &c, const Request &r, std::string_view json) {
    return c.write(protocol::resultLine(r.idText, json), kReplyWriteTimeoutMs);
}

// The result is that of the write, not of the request: an error that was written counts as
// success, so the caller does not send a second reply for the same request.
Result<void> Server::writeError(ClientConnection &c, std::string_view idText, int errorCode, std::string_view text) {
    return c.write(protocol::errorLine(idText, errorCode, text), kReplyWriteTimeoutMs);
}

// The session named by "sessionId" (else "id"), or nullptr after answering the lookup error;
// `answered` then holds the outcome of writing that error.
std::shared_ptr<NativeSession> Server::requiredSession(ClientConnection &c, const Request &r, Result<void> &answered) {
    auto id = params::sessionIdParam(r.params());
    if (!id) {
        answered = writeError(c, r.idText, code::InvalidParams, message::SessionIdRequired);
        return nullptr;
    }
    // The shared reference keeps a found session usable even if another client has it removed from
    // the table meanwhile. `answered` is left alone in that case, so callers read it only after a
    // null return.
    auto session = m_sessions.find(*id);
    if (!session)
        answered = writeError(c, r.idText, code::SessionState, message::SessionNotFound);
    return session;
}

// A client that names its protocol version is refused when it is not ours; one that names none
// (a probe) is answered.
Result<void> Server::ping(ClientConnection &c, const Request &r) {
    if (const auto version = params::stringParam(r.params(), "version"); version && *version != protocol::kVersion)
        return writeError(c, r.idText, code::VersionMismatch, message::VersionMismatch);
    JsonObjectWriter w;
    w.string("version", protocol::kVersion)
        .integer("pid", getpid())
        .string("socketPath", m_socketPath)
        .integer("sessions", static_cast<std::int64_t>(m_sessions.count()));
    return reply(c, r, std::move(w).finish());
}

Result<void> Server::shutdownDaemon(ClientConnection &c, const Request &r) {
    // The reply goes out before anything is torn down. If it cannot be written, the method stops
    // here and both the sessions and the daemon keep running.
    if (auto ok = reply(c, r, R"({"ok":true})"); !ok)
        return ok;
    m_sessions.terminateAll();
    m_running = false;
    return {};
}

Result<void> Server::createSession(ClientConnection &c, const Request &r) {
    const JsonValue *p = r.params();
    // The id and sink stay unset here because SessionManager::create overwrites both.
    CreateOptions options;
    options.env = params::envEntries(p);
    options.title = params::stringParam(p, "title");
    options.shell = params::stringParam(p, "shell");
    options.command = params::stringParam(p, "command");
    options.cwd = params::firstStringParam(p, {"cwd", "workingDirectory"});
    options.rows = params::u16Param(p, "rows", 24);
    options.cols = params::u16Param(p, "cols", 80);
    // The fallback is 10 * 1024 * 1024 bytes, 10 MiB.
    options.scrollbackBytes = params::sizeParam(p, "scrollbackBytes", 10485760);
    // On success the session is already in the table, so other clients can find or terminate it
    // from here on.
    auto session = m_sessions.create(std::move(options));
    if (!session)
        return std::unexpected(session.error());
    // The reference held here keeps the session readable even if another client terminates
    // it before the reply is built.
    return reply(c, r, (*session)->infoJson());
}

// Attaches the client by sending the terminal's descriptor along with one reply line that holds
// the session info and the replay. Once attachFd() has succeeded, every failure path has to call
// detach(), or the session would stay attached with no client using it.
Result<void> Server::attachSession(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    auto attachment = session->attachFd();
    if (!attachment) {
        // A client can meet these two in normal use, so they are answered as session-state errors;
        // other failures go back to the caller.
        if (attachment.error() == Error::SessionTerminated || attachment.error() == Error::AlreadyAttached)
            return writeError(c, r.idText, code::SessionState, errorName(attachment.error()));
        return std::unexpected(attachment.error());
    }
    // The journal's descriptor is ours to close once it has gone out (or not).
    struct CloseOnExit {
        // Negative when there is no journal; nothing is closed then.
        int fd;
        ~CloseOnExit() {
            if (fd >= 0)
                ::close(fd);
        }
    } const closeJournal{attachment->journal};
    std::string line;
    // The session is already attached while these strings are built, so running out of memory must
    // be caught here to undo that.
    try {
        std::string info = session->infoJson();
        // The limit is applied before encoding and so counts raw history bytes; Base64 makes the
        // text a third longer, for example 3000 bytes become 4000 characters. The encoding also
        // lets arbitrary terminal bytes stand in a JSON string.
        std::string replay = base64Encode(truncatedReplay(attachment->history, protocol::kReplayLimit));
        line = protocol::resultLine(r.idText, spliceReplayField(info, replay));
        // Last in the block, so no later step can throw and leave the session tracked; the catch
        // below needs only detach(). It comes before the send, whose failure path removes the
        // record again.
        c.trackAttachedSession(session);
    } catch (const std::bad_alloc &) {
        (void)session->detach();
        return fail(Error::OutOfMemory);
    }
    if (auto sent = c.sendJsonWithFd(attachment->master, line, kReplyWriteTimeoutMs, attachment->journal); !sent) {
        // The client did not get its reply, so both the connection's record and the attachment
        // itself are taken back.
        c.untrackAttachedSession(session->id());
        (void)session->detach();
        return sent;
    }
    return {};
}

Result<void> Server::detachSession(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    // Only the connection holding the attachment ends it: another client's detach would leave
    // two readers on one terminal. A session that is not attached has nothing to refuse.
    std::shared_ptr<NativeSession> held = c.untrackAttachedSession(session->id());
    if (!held) {
        // With no record on this connection the state decides: a terminated session is an error, a
        // running one counts as held by another client, and in other states there is nothing to
        // undo, so a repeated detach succeeds.
        switch (session->state()) {
        case SessionState::Terminated:
            return writeError(c, r.idText, code::SessionState, errorName(Error::SessionTerminated));
        case SessionState::Running:
            return writeError(c, r.idText, code::SessionState, errorName(Error::AttachedByAnotherClient));
        default: return reply(c, r, R"({"ok":true,"state":"detached"})");
        }
    }
    if (auto ok = session->detach(); !ok)
        return writeError(c, r.idText, code::SessionState, errorName(ok.error()));
    return reply(c, r, R"({"ok":true,"state":"detached"})");
}

Result<void> Server::terminateSession(ClientConnection &c, const Request &r) {
    auto id = params::sessionIdParam(r.params());
    if (!id)
        return writeError(c, r.idText, code::InvalidParams, message::SessionIdRequired);
    // Runs before the table is asked, and so also for an id that no session has.
    clearAttachedSession(*id);
    // Lookup and removal are one step under the table lock, which is why requiredSession is not
    // used: of two clients terminating the same session, one gets ok and the other
    // SessionNotFound.
    if (!m_sessions.terminate(*id))
        return writeError(c, r.idText, code::SessionState, message::SessionNotFound);
    return reply(c, r, R"({"ok":true})");
}

// With no sessions the result is an empty array, not an error.
Result<void> Server::listSessions(ClientConnection &c, const Request &r) { return reply(c, r, m_sessions.listJson()); }

Result<void> Server::sessionInfo(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    return reply(c, r, session->infoJson());
}

Result<void> Server::resizeSession(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    // Each size falls back on its own: a request with only "cols" 120 asks for 120 by 24, not for
    // the session's current number of rows.
    auto cols = params::u16Param(r.params(), "cols", 80);
    auto rows = params::u16Param(r.params(), "rows", 24);
    if (auto ok = session->resize(cols, rows); !ok)
        return ok;
    return reply(c, r, R"({"ok":true})");
}

Result<void> Server::captureSession(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    auto text = session->capture(params::sizeParam(r.params(), "lines", 200));
    if (!text)
        return std::unexpected(text.error());
    JsonObjectWriter w;
    w.string("sessionId", session->id()).string("text", *text);
    return reply(c, r, std::move(w).finish());
}

Result<void> Server::sendText(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    // A missing "text" is not refused, so a request may carry only "enter".
    std::string text = params::stringParam(r.params(), "text").value_or("");
    bool enter = params::boolParam(r.params(), "enter", false);
    if (auto ok = session->send(text, enter); !ok)
        return ok;
    return reply(c, r, R"({"ok":true})");
}

Result<void> Server::sendKey(ClientConnection &c, const Request &r) {
    Result<void> answered;
    auto session = requiredSession(c, r, answered);
    if (!session)
        return answered;
    auto key = params::stringParam(r.params(), "key");
    if (!key)
        return writeError(c, r.idText, code::InvalidParams, message::KeyRequired);
    // A failure here is put down to the key the client sent and answered as InvalidParams, while
    // failures of resize() and send() go back to the caller.
    if (auto ok = session->sendKey(*key); !ok)
        return writeError(c, r.idText, code::InvalidParams, errorName(ok.error()));
    return reply(c, r, R"({"ok":true})");
}

} // namespace quenlark::session
