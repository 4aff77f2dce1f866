/*
 * Accepts connections and runs one Session for each, templated on the stream so that plain and TLS
 * connections share the code. A session loops through readRequest, onRead, process, send and
 * write, and starts over while the connection is kept alive. A scripted fault can step in after
 * the read or bend the framing in send. When the service answers HoldForChange, the session enters
 * the waiter list of that table and sleeps on its timer, until a store change or the timeout makes
 * it ask again. Everything runs as handlers on one io_context, so state is touched by one handler
 * at a time.
 */
#include "HttpServer.h"

#include "TerminalEndpoint.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <iostream>
#include <list>
#include <map>

namespace quenlark::cloud {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// A larger body makes the read fail, and onRead then closes the connection without an answer.
constexpr uint64_t requestBodyLimit = 16 * 1024 * 1024;

// A connection that waits for a table change.
class Waiter {
public:
    virtual ~Waiter() = default;
    // A base without template parameters, so that one list can hold both plain and TLS sessions.
    virtual void wake() = 0;
};

using WaiterList = std::map<std::string, std::list<std::weak_ptr<Waiter>>>;

std::string reasonFor(uint16_t status) {
    auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return reason.empty() ? "Status" : std::string(reason);
}

// The whole response as raw text, for the scripted faults that bend the framing.
std::string rawHead(const CloudReply &reply, const std::string &framing) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // `framing` has to end with its own CRLF, because the next header follows directly.
    // "Connection: close" is true of these replies: sendRaw closes after writing.
    head += framing;
    head += "Connection: close\r\n\r\n";
    return head;
}

std::string chunkedText(const CloudReply &reply) {
    std::string text = rawHead(reply, "Transfer-Encoding: chunked\r\n");
    // Three chunks (the first with an extension) to exercise the decoder.
    const std::string &body = reply.body;
    const size_t third = body.size() / 3;
    // Ten bytes give a third of 3 and cuts at 0, 3, 6 and 10, so chunks of 3, 3 and 4; the last
    // one takes the remainder.
    const size_t cuts[] = {0, third, 2 * third, body.size()};
    char size[32];
    for (int i = 0; i < 3; ++i) {
        const size_t length = cuts[i + 1] - cuts[i];
        // A chunk of size zero would end the body early. With two bytes a third is 0, so the first
        // two pieces are skipped and one chunk of 2 goes out, without the extension.
        if (length == 0)
            continue;
        std::snprintf(size, sizeof size, "%zx", length);
        text += size;
        if (i == 0)
            text += ";ext=1";
        text += "\r\n";
        text.append(body, cuts[i], length);
        text += "\r\n";
    }
    text += "0\r\n\r\n";
    return text;
}

// A response body that is a sequence of buffers held elsewhere (the shape
// log's blocks, kept alive by the body), written without a copy.
struct SharedTextBody {
    using value_type = SharedText;

    // prepare_payload() takes the Content-Length from this when the reply is not chunked.
    static std::uint64_t size(const value_type &body) { return body.size(); }

    class writer {
    public:
        using const_buffers_type = std::vector<net::const_buffer>;

        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields> &, const value_type &body) : m_body(body) {}

        void init(beast::error_code &ec) { ec = {}; }

        // Hands over all pieces in one go; the `false` in the pair tells Beast that nothing
        // follows.
        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code &ec) {
            ec = {};
            if (m_done)
                return boost::none;
            m_done = true;
            const_buffers_type buffers;
            buffers.reserve(m_body.pieces.size());
            // These buffers only point at the text, so the SharedText inside the response must
            // live until the write has ended. write() sees to that by capturing the response in
            // its handler.
            for (std::string_view piece : m_body.pieces)
                buffers.emplace_back(piece.data(), piece.size());
            return std::make_pair(std::move(buffers), false);
        }

    private:
        const value_type &m_body;
        bool m_done = false;
    };
};

// One connection. No owner keeps a list of sessions: each pending handler holds a shared_ptr to
// its session, and the session goes away when the last handler has run. The waiter lists hold weak
// pointers, so they do not prolong that life.
template <class Stream> class Session : public Waiter, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, CloudService &service, WaiterList &waiters, TerminalEndpoint &terminals)
        : m_stream(std::move(stream)), m_service(service), m_waiters(waiters), m_terminals(terminals),
          m_timer(m_stream.get_executor()) {}

    void start() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // A client that connects but does not finish the handshake is dropped after 30
            // seconds; readRequest() lifts this deadline again.
            beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(30));
            m_stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec)
                    self->readRequest();
            });
        } else {
            readRequest();
        }
    }

    // Cancelling ends the wait with operation_aborted, which the handler in process() reads as
    // "something changed" rather than "time is up".
    void wake() override { m_timer.cancel(); }

private:
    void readRequest() {
        // A Beast parser reads a single message, so each request gets a new one. m_buffer is kept,
        // since it may already hold the first bytes of the next request.
        m_parser.emplace();
        m_parser->body_limit(requestBodyLimit);
        beast::get_lowest_layer(m_stream).expires_never();
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        // This is also the normal end of a kept-alive connection, when the client closes it
        // between requests.
        if (ec)
            return close();
        auto message = m_parser->release();
        m_keepAlive = message.keep_alive();
        m_request = CloudRequest{};
        m_request.method = std::string(message.method_string());
        m_request.target = std::string(message.target());
        const size_t question = m_request.target.find('?');
        // Without a "?" the position is npos and substr() returns the whole target.
        m_request.path = m_request.target.substr(0, question);
        if (question != std::string::npos)
            // The shape feed's clients include form-encoding ones ("+" for a space).
            m_request.query =
                parseQuery(std::string_view(m_request.target).substr(question + 1), m_request.path == "/v1/shape");
        for (const auto &field : message) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            // A header sent twice keeps only its last value.
            m_request.headers[name] = std::string(field.value());
        }
        m_request.body = std::move(message.body());

        m_fault.reset();
        m_service.record(m_request);
        // Admin requests pass by the script, so a rule with an empty path cannot cut a test off
        // from the route that clears it.
        if (!m_request.path.starts_with("/__admin/"))
            m_fault = m_service.takeFault(m_request);
        if (!m_fault)
            return process(false);
        switch (m_fault->action) {
        case FaultAction::Delay:
            m_timer.expires_after(std::chrono::milliseconds(m_fault->ms));
            m_timer.async_wait([self = this->shared_from_this()](beast::error_code) {
                // The fault is dropped before the request is processed, so send() frames the
                // answer in the ordinary way.
                self->m_fault.reset();
                self->process(false);
            });
            return;
        case FaultAction::Drop: return close();
        case FaultAction::Hold:
            // The pending wait holds the session, and with it the open socket; without it the
            // session would be destroyed here and the client would see a close.
            m_timer.expires_after(std::chrono::hours(1));
            m_timer.async_wait([self = this->shared_from_this()](beast::error_code) { self->close(); });
            return;
        case FaultAction::Status: {
            // The default error text is used only when the rule gives neither body nor headers. A
            // rule with headers alone gets an empty body.
            CloudReply reply{m_fault->status,
                             {{"Content-Type", "application/json"}},
                             m_fault->body.empty() && m_fault->headers.empty() ? std::string(R"({"error":"scripted"})")
                                                                               : m_fault->body};
            // Scripted headers come after the default Content-Type. write() sets them in order and
            // set() replaces an equal name, so a scripted Content-Type wins.
            for (const auto &header : m_fault->headers)
                reply.headers.push_back(header);
            m_fault.reset();
            return send(std::move(reply));
        }
        case FaultAction::Oversize: {
            CloudReply reply{200, {{"Content-Type", "application/json"}}, {}};
            auto text = std::make_shared<std::string>(
                rawHead(reply, "Content-Length: " + std::to_string(m_fault->bytes) + "\r\n"));
            text->reserve(text->size() + m_fault->bytes);
            text->push_back('[');
            // The two brackets count towards the announced length: for 10 bytes, 8 spaces go
            // between them. The body is an empty JSON array of the wanted size.
            text->append(m_fault->bytes > 2 ? m_fault->bytes - 2 : 0, ' ');
            text->push_back(']');
            return sendRaw(text);
        }
        case FaultAction::Chunked:
        // m_fault stays set, even while a live request is held, because send() needs it to choose
        // the framing.
        case FaultAction::Truncate: return process(false); // answered normally, framed by send()
        case FaultAction::Interim: {
            auto text = std::make_shared<std::string>("HTTP/1.1 " + std::to_string(m_fault->status) + " Interim\r\n");
            for (const auto &[name, value] : m_fault->headers)
                text->append(name).append(": ").append(value).append("\r\n");
            text->append("\r\n");
            m_fault.reset();
            // The real answer may start only after this write has completed, as two writes must
            // not overlap on one stream. The handler captures `text` to keep the buffer alive
            // until then.
            net::async_write(m_stream, net::buffer(*text),
                             [self = this->shared_from_this(), text](beast::error_code ec, size_t) {
                                 if (ec)
                                     return self->close();
                                 self->process(false);
                             });
            return;
        }
        }
    }

    void process(bool timedOut) {
        if (TerminalEndpoint::handles(m_request.path)) {
            if (TerminalEndpoint::isAdmin(m_request.path))
                return send(m_terminals.admin(m_request));
            // m_stream is moved from here on, so the session must not read, write or close it any
            // more.
            return m_terminals.serve(std::move(m_stream), m_request); // the terminal owns the connection now
        }
        auto outcome = m_service.handle(m_request, timedOut);
        if (auto *hold = std::get_if<HoldForChange>(&outcome)) {
            // No change can slip in between the service's answer and this entry, since both happen
            // in one handler on the I/O thread.
            m_waiters[hold->table].push_back(this->weak_from_this());
            m_timer.expires_after(std::chrono::milliseconds(hold->timeoutMs));
            m_timer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
                // A wake asks again as if new and may lead to another hold with a full timeout. An
                // expired timer passes true, which tells the service to answer even without news.
                self->process(ec != net::error::operation_aborted);
            });
            return;
        }
        send(std::move(std::get<CloudReply>(outcome)));
    }

    void send(CloudReply reply) {
        // These statuses carry no body (a scripted 204 would otherwise end the server).
        if (reply.status == 204 || reply.status == 304 || reply.status < 200) {
            reply.body.clear();
            reply.shared = {};
        }
        if (m_fault && !reply.shared.pieces.empty()) {
            // The scripted framings work on one text.
            reply.body = reply.shared.flatten();
            reply.shared = {};
        }
        if (m_fault && m_fault->action == FaultAction::Chunked) {
            m_fault.reset();
            return sendRaw(std::make_shared<std::string>(chunkedText(reply)));
        }
        if (m_fault && m_fault->action == FaultAction::Truncate) {
            m_fault.reset();
            auto text = std::make_shared<std::string>(
                rawHead(reply, "Content-Length: " + std::to_string(reply.body.size()) + "\r\n"));
            // For a body of 9 bytes the head announces 9, 4 are sent, and sendRaw closes the
            // connection.
            text->append(reply.body, 0, reply.body.size() / 2);
            return sendRaw(text);
        }
        if (!reply.shared.pieces.empty()) {
            // Moved out first, because write() takes the reply only for its status and headers.
            SharedText shared = std::move(reply.shared);
            return write<SharedTextBody>(reply, std::move(shared));
        }
        std::string body = std::move(reply.body);
        write<http::string_body>(reply, std::move(body));
    }

    // Status and headers from `reply`, the body as given.
    template <class Body> void write(const CloudReply &reply, typename Body::value_type body) {
        // Shared with the completion handler, as async_write uses the message until it is done.
        auto response = std::make_shared<http::response<Body>>(static_cast<http::status>(reply.status), 11);
        for (auto &[name, value] : reply.headers)
            response->set(name, value);
        response->body() = std::move(body);
        response->keep_alive(m_keepAlive);
        // Comes after the body is set, since prepare_payload() derives the length from it. A
        // chunked reply carries no Content-Length.
        if (reply.chunked)
            response->chunked(true);
        else
            response->prepare_payload();
        http::async_write(m_stream, *response,
                          [self = this->shared_from_this(), response](beast::error_code ec, size_t) {
                              if (ec || !response->keep_alive())
                                  return self->close();
                              self->readRequest();
                          });
    }

    void sendRaw(std::shared_ptr<std::string> text) {
        net::async_write(m_stream, net::buffer(*text),
                         [self = this->shared_from_this(), text](beast::error_code, size_t) { self->close(); });
    }

    void close() {
        beast::error_code ec;
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // Limits the wait for the client's side of the TLS shutdown, so a silent client cannot
            // keep the socket open.
            beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(2));
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->m_stream).socket().close(ignored);
            });
        } else {
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            m_stream.socket().close(ec);
        }
    }

    Stream m_stream;
    CloudService &m_service;
    WaiterList &m_waiters;
    TerminalEndpoint &m_terminals;
    net::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    CloudRequest m_request;
    std::optional<Fault> m_fault;
    // Taken from the request when it is read, for write() to answer in kind.
    bool m_keepAlive = false;
};

} // namespace

// The members' order matters: `io` comes first because the acceptor and the terminals are built on
// it and must be destroyed before it, and `service` is set before `terminals` reads its options.
struct HttpServer::Impl {
    net::io_context io{1};
    CloudService &service;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor{io};
    WaiterList waiters;
    TerminalEndpoint terminals{io, service.options()};

    explicit Impl(CloudService &s) : service(s) {}

    void accept() {
        acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                if (tls) {
                    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                        beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), service,
                        waiters, terminals)
                        ->start();
                } else {
                    std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), service, waiters,
                                                                 terminals)
                        ->start();
                }
            }
            // Rearmed after a failed accept too, so one bad connection does not stop the listener.
            if (acceptor.is_open())
                accept();
        });
    }

    void wake(const std::string &table) {
        auto it = waiters.find(table);
        if (it == waiters.end())
            return;
        // The list is taken out before waking, so a session that is held again enters a new list
        // and is not woken twice for one change. Sessions that have ended fail the lock and are
        // skipped.
        auto list = std::move(it->second);
        waiters.erase(it);
        for (auto &weak : list)
            if (auto waiter = weak.lock())
                waiter->wake();
    }
};

HttpServer::HttpServer(CloudService &service, std::string certFile, std::string keyFile)
    : m_impl(std::make_unique<Impl>(service)) {
    // Both files are needed; with only one given the server speaks plain HTTP. A file that cannot
    // be loaded throws.
    if (!certFile.empty() && !keyFile.empty()) {
        m_impl->tls.emplace(ssl::context::tls_server);
        m_impl->tls->use_certificate_chain_file(certFile);
        m_impl->tls->use_private_key_file(keyFile, ssl::context::pem);
    }
    // The store keeps a plain pointer to the Impl, so the server must outlive the table changes
    // made through this service.
    service.store().setChangeListener([impl = m_impl.get()](const std::string &table) { impl->wake(table); });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpServer::~HttpServer() = default;

uint16_t HttpServer::listen(uint16_t port, std::string &error) {
    beast::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    auto &acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so `ec` ends up holding the first failure.
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return 0;
    }
    m_impl->accept();
    // Asks the socket rather than returning `port`, which may have been 0. The accept is only
    // queued so far; clients are served once run() starts.
    return acceptor.local_endpoint().port();
}

void HttpServer::run() {
    net::signal_set signals(m_impl->io, SIGINT, SIGTERM);
    // stop() makes run() return without waiting for open connections or held requests.
    signals.async_wait([this](beast::error_code, int) { m_impl->io.stop(); });
    m_impl->io.run();
}

} // namespace quenlark::cloud
