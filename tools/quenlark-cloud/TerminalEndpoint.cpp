/*
 * Bridges a WebSocket to a shell on its own pseudo-terminal and records how the connection went.
 * serve() passes the stream to serveOn(), which takes the next queued behaviour, adds a log entry
 * and starts a TerminalConnection; start() checks the token and upgrades, then onAccept() acts out
 * the behaviour or starts the shell. From there readPty() and readClient() run as two chains of
 * handlers, and finish() records the first end and hangs the shell up. State carries the log, the
 * queue, the shell command and the children for admin() and the connections. There are no locks,
 * as all handlers share one I/O thread.
 */
#include "TerminalEndpoint.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <csignal>
#include <cstring>
#include <deque>
#include <iostream>
#include <pty.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quenlark::cloud {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using nlohmann::json;

namespace {

constexpr std::string_view terminalPrefix = "/api/workspace/sessions/";
constexpr std::string_view terminalSuffix = "/terminal";
constexpr size_t outputChunk = 64 * 1024;

// One scripted fault, used up by a single connection. `status` matters only to "close" and `bytes`
// only to "oversize"; the defaults stand when the admin request leaves them out.
struct Misbehaviour {
    std::string mode; // empty: behave
    uint16_t status = 1011;
    uint64_t bytes = 1024 * 1024;
};

} // namespace

// Shared by the endpoint and its connections, so it can outlive the endpoint while a connection
// still has a handler pending. It keeps `io` and `options` as references, and both must therefore
// outlive the last connection too.
struct TerminalEndpoint::State : std::enable_shared_from_this<TerminalEndpoint::State> {
    net::io_context &io;
    const CloudOptions &options;
    // Connections refer to their entry by index, not by pointer, because push_back may move the
    // entries.
    std::vector<json> log;
    std::deque<Misbehaviour> misbehaviours;
    // The argument vector for execve, program first. It must never be empty, which admin() checks
    // before it replaces it.
    std::vector<std::string> shell{"/bin/sh"};
    // Shells started and not yet collected by waitpid; a pid leaves the set only when it has been
    // waited for.
    std::set<pid_t> children;
    net::signal_set childSignals;

    State(net::io_context &context, const CloudOptions &opts)
        : io(context), options(opts), childSignals(context, SIGCHLD) {}

    // Each wait delivers one SIGCHLD, so the handler arms the next one itself. It holds only a
    // weak pointer: a strong one would keep the state alive for as long as the wait is pending.
    void watchChildren() {
        childSignals.async_wait([weak = weak_from_this()](beast::error_code ec, int) {
            auto self = weak.lock();
            if (ec || !self)
                return;
            self->reap();
            self->watchChildren();
        });
    }

    // Signals of the same kind can merge, so one SIGCHLD may stand for several exits and every
    // child is polled. Waiting for each pid by itself, not for -1, leaves other children of the
    // process alone. A result of 0 means still running; a pid or an error both take the child off
    // the set.
    void reap() {
        for (auto it = children.begin(); it != children.end();) {
            int status = 0;
            if (::waitpid(*it, &status, WNOHANG) != 0)
                it = children.erase(it);
            else
                ++it;
        }
    }

    // Hangs the shell up; one that outlives 2 s is killed.
    void endChild(pid_t pid) {
        ::kill(-pid, SIGHUP);
        ::kill(pid, SIGHUP);
        // The handler captures the timer itself, because destroying a steady_timer cancels its
        // wait.
        auto timer = std::make_shared<net::steady_timer>(io, std::chrono::seconds(2));
        timer->async_wait([weak = weak_from_this(), timer, pid](beast::error_code) {
            auto self = weak.lock();
            if (!self)
                return;
            // Collecting first drops a shell that has already exited from the set, so SIGKILL goes
            // only to a child that has not been waited for and whose pid the system cannot have
            // given to another process.
            self->reap();
            if (self->children.contains(pid))
                ::kill(pid, SIGKILL);
        });
    }

    // With no tokens configured every request passes. Otherwise the header must begin with exactly
    // "Bearer ", whose 7 characters are cut off before the lookup.
    bool authorized(const CloudRequest &request) const {
        if (options.tokens.empty())
            return true;
        auto it = request.headers.find("authorization");
        return it != request.headers.end() && it->second.starts_with("Bearer ") &&
               options.tokens.contains(it->second.substr(7));
    }

    void note(size_t entry, const std::string &text) {
        std::cerr << "quenlark-cloud: terminal " << log[entry]["id"].get<uint64_t>() << " " << text << std::endl;
    }
};

namespace {

// Looks for "terminal" as a whole item of the comma-separated offer. For "chat, terminal" the
// items are "chat" and " terminal"; the second matches once its blank is trimmed. The comparison
// is case-sensitive, and "terminal2" does not match.
bool requestedTerminalProtocol(const CloudRequest &request) {
    auto it = request.headers.find("sec-websocket-protocol");
    if (it == request.headers.end())
        return false;
    std::string_view list = it->second;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item == "terminal")
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// One connection, plain or TLS depending on Stream. Nothing else owns it: each pending handler
// holds a shared pointer to it, and it is destroyed when the last of them is gone.
template <class Stream> class TerminalConnection : public std::enable_shared_from_this<TerminalConnection<Stream>> {
public:
    TerminalConnection(Stream stream, std::shared_ptr<TerminalEndpoint::State> state, size_t entry,
                       Misbehaviour misbehaviour)
        : m_ws(std::move(stream)), m_state(std::move(state)), m_entry(entry), m_misbehaviour(std::move(misbehaviour)),
          m_pty(m_ws.get_executor()) {}

    ~TerminalConnection() { endShell(); }

    // The token check comes before any scripted fault, so an unauthorized client gets its 401 even
    // when a behaviour was queued for it. Both early answers are raw HTTP text written beneath the
    // WebSocket layer, which has not been opened yet.
    void start(const CloudRequest &request) {
        if (!m_state->authorized(request))
            return refuse("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                          "unauthorized");
        if (m_misbehaviour.mode == "wrong-accept")
            return refuse("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                          "wrong-accept");

        // The HTTP request has already been read off the stream, so Beast cannot read it again; it
        // is rebuilt here and handed to async_accept as a parsed message.
        http::request<http::empty_body> upgrade;
        upgrade.method_string(request.method);
        upgrade.target(request.target);
        upgrade.version(11);
        for (const auto &[name, value] : request.headers)
            upgrade.set(name, value);
        // The subprotocol is confirmed only when the client offered it, since a client must fail
        // the handshake on one it did not ask for.
        const bool protocol = requestedTerminalProtocol(request);
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.set_option(websocket::stream_base::decorator([protocol](websocket::response_type &response) {
            response.set(http::field::server, "quenlark-cloud");
            if (protocol)
                response.set(http::field::sec_websocket_protocol, "terminal");
        }));
        // Without automatic fragmentation a message goes out as a single frame, which the
        // "oversize" behaviour relies on.
        m_ws.auto_fragment(false);
        // A client message above 16 MiB fails the read and so ends the connection through
        // clientEnded().
        m_ws.read_message_max(16 * 1024 * 1024);
        m_ws.async_accept(upgrade, [self = this->shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
    }

private:
    json &entry() { return m_state->log[m_entry]; }

    // The first caller decides the recorded end, and later ones leave it as it is. For example,
    // the aborted pty read that follows a client's close cannot turn "client-close" into
    // "shell-exited". The shell is hung up either way.
    void finish(const std::string &how, const std::string &text) {
        if (entry()["end"].is_null()) {
            entry()["end"] = how;
            m_state->note(m_entry, text);
        }
        endShell();
    }

    // The text lives in a shared pointer held by the handler, because async_write only refers to
    // the buffer and this function returns before the write is done. The end is logged after the
    // write, whether or not it succeeded.
    void refuse(std::string answer, const std::string &how) {
        auto text = std::make_shared<std::string>(std::move(answer));
        net::async_write(
            m_ws.next_layer(), net::buffer(*text),
            [self = this->shared_from_this(), text, how](beast::error_code, size_t) {
                self->finish(how, "refused: " + how);
                beast::error_code ignored;
                beast::get_lowest_layer(self->m_ws).socket().shutdown(net::socket_base::shutdown_both, ignored);
                beast::get_lowest_layer(self->m_ws).socket().close(ignored);
            });
    }

    void onAccept(beast::error_code ec) {
        if (ec)
            return finish("handshake-failed", "handshake failed: " + ec.message());
        const std::string &mode = m_misbehaviour.mode;
        // Closing the TCP socket directly skips the close frame, so the client sees the connection
        // break.
        if (mode == "abort") {
            beast::error_code ignored;
            beast::get_lowest_layer(m_ws).socket().close(ignored);
            return finish("abort", "dropped without a close frame");
        }
        // The end is recorded before the close handshake starts, so it reads "server-close"
        // whatever the client does next.
        if (mode == "close") {
            const uint16_t status = m_misbehaviour.status;
            finish("server-close", "closed by server: " + std::to_string(status));
            m_ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(status), "scripted"),
                             [self = this->shared_from_this()](beast::error_code) {});
            return;
        }
        // No shell is started here. Reading begins once the frame is written, and the log then
        // shows how the client reacted, for instance with which close code.
        if (mode == "oversize") {
            auto payload = std::make_shared<std::string>(m_misbehaviour.bytes, 'x');
            m_ws.binary(true);
            m_ws.async_write(net::buffer(*payload), [self = this->shared_from_this(),
                                                     payload](beast::error_code, size_t) { self->readClient(); });
            return;
        }
        if (!startShell())
            return;
        readPty();
        readClient();
    }

    // Prepares the whole environment and argument list before the fork, so the child has only to
    // close descriptors and exec. The pointer lists refer into the strings of `environment` and
    // m_state->shell, which therefore must not change until execve. Returns false, with a 1011
    // close under way, when no pty could be had.
    bool startShell() {
        std::vector<std::string> environment;
        // The server's own TERM and COLORTERM are left out, as the values added below would
        // otherwise appear twice and the shell might pick the inherited ones.
        for (char **e = environ; *e; ++e) {
            std::string_view item(*e);
            if (!item.starts_with("TERM=") && !item.starts_with("COLORTERM="))
                environment.emplace_back(item);
        }
        environment.emplace_back("TERM=xterm-256color");
        environment.emplace_back("COLORTERM=truecolor");
        std::vector<char *> envp, argv;
        for (auto &item : environment)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        for (auto &arg : m_state->shell)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // winsize takes rows before columns: 24 rows of 80 columns until the client sends its
        // first resize.
        winsize size{24, 80, 0, 0};
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) {
            m_ws.async_close(websocket::close_reason(websocket::close_code::internal_error, "no pty"),
                             [self = this->shared_from_this()](beast::error_code) {
                                 self->finish("no-pty", "could not start a pty");
                             });
            return false;
        }
        // The child closes everything above standard error so that the shell does not inherit the
        // server's sockets. execve does no PATH search, so the command needs a path. If it fails,
        // _exit leaves without running the parent's exit handlers, and the client sees an ordinary
        // shell exit.
        if (pid == 0) {
            ::close_range(3, ~0U, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        // forkpty makes the child a session leader, so its pid is also its process group, which
        // endChild() signals through the negative pid.
        m_child = pid;
        m_state->children.insert(pid);
        // The descriptor now belongs to m_pty, which closes it.
        m_pty.assign(master);
        return true;
    }

    // May be called repeatedly: afterwards the pty is closed and m_child is -1, so the destructor
    // does nothing more when finish() came first. Closing the pty also cancels its pending read
    // and write, whose handlers then run with an error.
    void endShell() {
        if (m_pty.is_open()) {
            beast::error_code ignored;
            m_pty.close(ignored);
        }
        if (m_child > 0) {
            m_state->endChild(m_child);
            m_child = -1;
        }
    }

    // The next read starts only after the write of the last chunk is done. That keeps m_output
    // unchanged while it is being sent, keeps to the one write at a time a WebSocket stream
    // allows, and makes a shell that prints faster than the client reads wait on its full pty.
    void readPty() {
        m_pty.async_read_some(
            net::buffer(m_output, outputChunk), [self = this->shared_from_this()](beast::error_code ec, size_t got) {
                if (ec) // EIO: the shell and everything on its pty are gone
                    return self->shellEnded();
                self->m_ws.binary(true);
                self->m_ws.async_write(net::buffer(self->m_output, got), [self](beast::error_code ec, size_t) {
                    if (!ec)
                        self->readPty();
                });
            });
    }

    // Also reached when endShell() has cancelled the read; by then an end is usually recorded, and
    // nothing more is sent.
    void shellEnded() {
        if (!entry()["end"].is_null() || !m_ws.is_open())
            return;
        // Logged now: the close handshake ends only when the client lets the socket go.
        finish("shell-exited", "shell exited, closed with 1000");
        m_ws.async_close(websocket::close_reason(websocket::close_code::normal, "exited"),
                         [self = this->shared_from_this()](beast::error_code) {});
    }

    // Keeps one read pending until it fails, also after the shell has gone, because only a read
    // processes the client's close frame and pings.
    void readClient() {
        m_ws.async_read(m_input, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec)
                return self->clientEnded(ec);
            self->onClientMessage();
            self->readClient();
        });
    }

    void onClientMessage() {
        // The message is copied out and the buffer emptied, as async_read appends to what m_input
        // still holds.
        std::string message = beast::buffers_to_string(m_input.data());
        m_input.consume(m_input.size());
        if (m_ws.got_text()) {
            // Text that is not JSON yields a discarded value instead of an exception, and then
            // counts as input like any other text.
            json parsed = json::parse(message, nullptr, false);
            if (parsed.is_object() && parsed.value("type", "") == "resize" && parsed["cols"].is_number_unsigned() &&
                parsed["rows"].is_number_unsigned()) {
                const auto cols = parsed["cols"].get<uint16_t>(), rows = parsed["rows"].get<uint16_t>();
                // {"type":"resize","cols":120,"rows":40} is logged as [120,40], while winsize
                // below takes 40 first. Resizes are logged even when no pty is open and do not
                // count as input bytes.
                entry()["resizes"].push_back({cols, rows});
                if (m_pty.is_open()) {
                    winsize size{rows, cols, 0, 0};
                    ::ioctl(m_pty.native_handle(), TIOCSWINSZ, &size);
                }
                return;
            }
        }
        entry()["input_bytes"] = entry()["input_bytes"].template get<uint64_t>() + message.size();
        if (!m_pty.is_open())
            return;
        // The front of the queue is the message being written. A size of 1 after the push means no
        // write was running, so one is started; otherwise the running chain gets to this message
        // in order.
        m_pending.push_back(std::move(message));
        if (m_pending.size() == 1)
            writePty();
    }

    // async_write repeats until the whole message is in the pty. The message stays at the front
    // until then because the buffer refers to it, and push_back on a deque does not move existing
    // elements.
    void writePty() {
        net::async_write(m_pty, net::buffer(m_pending.front()),
                         [self = this->shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) {
                                 self->m_pending.clear();
                                 return;
                             }
                             self->m_pending.pop_front();
                             if (!self->m_pending.empty())
                                 self->writePty();
                         });
    }

    // Fills in the client's close code and reason even when the server ended the connection first;
    // finish() then keeps the earlier end.
    void clientEnded(beast::error_code ec) {
        // A client that closes its socket right after its close frame fails
        // the teardown that follows; the frame still counts.
        if (ec == websocket::error::closed || m_ws.reason().code != websocket::close_code::none) {
            const auto &reason = m_ws.reason();
            entry()["close_code"] = reason.code;
            entry()["close_reason"] = std::string(reason.reason.c_str());
            finish("client-close",
                   "closed by client: " + std::to_string(reason.code) + " " + std::string(reason.reason.c_str()));
            return;
        }
        finish("lost", "connection lost: " + ec.message());
    }

    // Declared before m_pty, whose constructor takes its executor from this stream.
    websocket::stream<Stream> m_ws;
    std::shared_ptr<TerminalEndpoint::State> m_state;
    size_t m_entry;
    Misbehaviour m_misbehaviour;
    net::posix::stream_descriptor m_pty;
    pid_t m_child = -1;
    char m_output[outputChunk];
    beast::flat_buffer m_input;
    std::deque<std::string> m_pending; // input waiting for the pty
};

template <class Stream>
void serveOn(Stream stream, const CloudRequest &request, const std::shared_ptr<TerminalEndpoint::State> &state) {
    // The behaviour is taken and the entry written before the token check, so a refused connection
    // uses up a queued behaviour and appears in the log as well.
    Misbehaviour misbehaviour;
    if (!state->misbehaviours.empty()) {
        misbehaviour = state->misbehaviours.front();
        state->misbehaviours.pop_front();
    }
    // Relies on handles() having accepted the path, as the subtraction would wrap on a shorter
    // one. "/api/workspace/sessions/as-1/terminal" has 37 characters; less 24 for the prefix and 9
    // for the suffix, 4 remain: "as-1".
    std::string session(request.path.substr(terminalPrefix.size(),
                                            request.path.size() - terminalPrefix.size() - terminalSuffix.size()));
    // The id is the entry's position counted from 1, so numbering starts again after the log is
    // cleared. "end" stays null while the connection lasts, which finish() relies on.
    json entry = {{"id", state->log.size() + 1},
                  {"session", percentDecode(session)},
                  {"protocol", request.headers.contains("sec-websocket-protocol")
                                   ? json(request.headers.at("sec-websocket-protocol"))
                                   : json(nullptr)},
                  {"authorization", request.headers.contains("authorization")
                                        ? json(request.headers.at("authorization"))
                                        : json(nullptr)},
                  {"origin", request.headers.contains("origin") ? json(request.headers.at("origin")) : json(nullptr)},
                  {"mode", misbehaviour.mode},
                  {"resizes", json::array()},
                  {"input_bytes", 0},
                  {"close_code", nullptr},
                  {"close_reason", nullptr},
                  {"end", nullptr}};
    state->log.push_back(std::move(entry));
    std::make_shared<TerminalConnection<Stream>>(std::move(stream), state, state->log.size() - 1, misbehaviour)
        ->start(request);
}

} // namespace

TerminalEndpoint::TerminalEndpoint(net::io_context &io, const CloudOptions &options)
    : m_state(std::make_shared<State>(io, options)) {
    // Cannot move into State's constructor: weak_from_this() is empty until make_shared has
    // finished.
    m_state->watchChildren();
}

// Kills all the shells before waiting for the first, so they exit side by side. The waits block
// until each one is collected, which leaves no zombies.
TerminalEndpoint::~TerminalEndpoint() {
    for (pid_t pid : m_state->children)
        ::kill(pid, SIGKILL);
    for (pid_t pid : m_state->children)
        ::waitpid(pid, nullptr, 0);
    m_state->children.clear();
}

// The first slash after the prefix must be the one that starts the suffix, so the session id is a
// single segment: "as-1/x/terminal" after the prefix is refused.
bool TerminalEndpoint::handles(const std::string &path) {
    if (isAdmin(path))
        return true;
    return path.size() >= terminalPrefix.size() + terminalSuffix.size() && path.starts_with(terminalPrefix) &&
           path.ends_with(terminalSuffix) &&
           path.find('/', terminalPrefix.size()) == path.size() - terminalSuffix.size();
}

CloudReply TerminalEndpoint::admin(const CloudRequest &request) {
    auto reply = [](uint16_t status, const json &body) {
        return CloudReply{status, {{"Content-Type", "application/json"}}, body.dump()};
    };
    if (request.method == "GET")
        return reply(200, m_state->log);
    if (request.method == "DELETE") {
        m_state->log.clear();
        m_state->misbehaviours.clear();
        return reply(200, {{"ok", true}});
    }
    if (request.method != "POST")
        return reply(405, {{"error", "method"}});
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return reply(400, {{"error", "body is not a JSON object"}});
    if (body.contains("shell")) {
        if (!body["shell"].is_array() || body["shell"].empty())
            return reply(400, {{"error", "shell must be a non-empty array of texts"}});
        // Built aside and swapped in only when every argument is a text, so a refused list leaves
        // the old command in place. Running shells are not affected.
        std::vector<std::string> shell;
        for (const auto &arg : body["shell"]) {
            if (!arg.is_string())
                return reply(400, {{"error", "shell must be a non-empty array of texts"}});
            shell.push_back(arg.get<std::string>());
        }
        m_state->shell = std::move(shell);
    }
    if (body.contains("misbehave")) {
        const json &list = body["misbehave"];
        if (!list.is_array())
            return reply(400, {{"error", "misbehave must be an array"}});
        // Items are queued as they are checked, so those before a refused one stay queued. An item
        // may be short, "close", or an object such as {"mode":"close","status":1008}; the short
        // form keeps the defaults.
        for (const auto &item : list) {
            if (!item.is_string() && !item.is_object())
                return reply(400, {{"error", "a behaviour is a mode text or an object"}});
            Misbehaviour m;
            m.mode = item.is_string() ? item.get<std::string>() : item.value("mode", "");
            if (m.mode != "close" && m.mode != "oversize" && m.mode != "wrong-accept" && m.mode != "abort")
                return reply(400, {{"error", "unknown mode " + m.mode}});
            if (item.is_object()) {
                m.status = item.value("status", m.status);
                m.bytes = item.value("bytes", m.bytes);
            }
            m_state->misbehaviours.push_back(m);
        }
    }
    return reply(200, {{"ok", true}});
}

void TerminalEndpoint::serve(beast::tcp_stream stream, const CloudRequest &request) {
    serveOn(std::move(stream), request, m_state);
}

void TerminalEndpoint::serve(beast::ssl_stream<beast::tcp_stream> stream, const CloudRequest &request) {
    serveOn(std::move(stream), request, m_state);
}

} // namespace quenlark::cloud
