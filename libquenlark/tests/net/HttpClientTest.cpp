// The HTTP/1.1 client: exact request texts, the response parser and chunked
// decoder on tables of cases, every truncation of a response, and responses
// that reach the client split at every byte.
#include "NetTestSupport.h"

#include "transport/Connection.h"
#include "transport/HttpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

namespace httpclienttest {

using namespace quenlark::transport;

TEST(HttpRequestText, GetWithoutBearerOrHandleHasFourHeaderLines) {
    auto text = buildGetRequest("example.test", GetRequest{"/v1/shape?table=t&where=&offset=-1", {}, {}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "GET /v1/shape?table=t&where=&offset=-1 HTTP/1.1\r\n"
                     "Host: example.test\r\n"
                     "Accept: application/json\r\n"
                     "Accept-Encoding: identity\r\n"
                     "Connection: close\r\n"
                     "\r\n");
}

TEST(HttpRequestText, GetWithBearerAndHandle) {
    auto text = buildGetRequest("h", GetRequest{"/x", "tok", "hd-1"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "GET /x HTTP/1.1\r\nHost: h\r\nAccept: application/json\r\nAccept-Encoding: identity\r\n"
                     "Connection: close\r\nAuthorization: Bearer tok\r\nelectric-handle: hd-1\r\n\r\n");
}

// The port goes with the host unless it is the scheme's default (RFC 9110 7.2).
TEST(HttpRequestText, HostCarriesAPortThatIsNotTheDefault) {
    struct Case {
        quenlark::core::Endpoint endpoint;
        const char *host;
    };
    const Case cases[] = {
        {{"svc.test", 80, false}, "svc.test"},        {{"svc.test", 443, true}, "svc.test"},
        {{"svc.test", 8080, false}, "svc.test:8080"}, {{"svc.test", 80, true}, "svc.test:80"},
        {{"svc.test", 443, false}, "svc.test:443"},   {{"::1", 9000, false}, "[::1]:9000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hostHeaderValue(c.endpoint), c.host);
}

TEST(HttpRequestText, JsonRequestCarriesLengthAndBodyAndNoPortInHost) {
    const std::string body = R"({"run_id":"r1xx"})"; // 17 bytes
    ASSERT_EQ(body.size(), 17u);
    auto post = buildJsonRequest("svc.test", JsonRequest{HttpMethod::Post, "/api/a", "b", body});
    ASSERT_TRUE(post);
    EXPECT_EQ(*post, "POST /api/a HTTP/1.1\r\nHost: svc.test\r\nAccept: application/json\r\n"
                     "Content-Type: application/json\r\nContent-Length: 17\r\nConnection: close\r\n"
                     "Authorization: Bearer b\r\n\r\n" +
                         body);
    auto del = buildJsonRequest("svc.test", JsonRequest{HttpMethod::Delete, "/api/w/1", {}, "{}"});
    ASSERT_TRUE(del);
    EXPECT_EQ(*del, "DELETE /api/w/1 HTTP/1.1\r\nHost: svc.test\r\nAccept: application/json\r\n"
                    "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
}

TEST(HttpRequestText, HeaderValuesWithLineBreaksOrNulAreRefused) {
    for (std::string bad : {std::string("a\r\nX-Evil: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_EQ(buildGetRequest("h", GetRequest{"/x", bad, {}}).error(), NetError::InvalidHeaderValue);
        EXPECT_EQ(buildGetRequest("h", GetRequest{"/x", {}, bad}).error(), NetError::InvalidHeaderValue);
        EXPECT_EQ(buildJsonRequest("h", JsonRequest{HttpMethod::Post, "/x", bad, "{}"}).error(),
                  NetError::InvalidHeaderValue);
    }
}

namespace {
struct ResponseCase {
    const char *name;
    std::string raw;
    std::optional<NetError> error;
    uint16_t status = 0;
    std::string body;
};
} // namespace

TEST(HttpResponseParser, Table) {
    const std::vector<ResponseCase> cases = {
        {"no content with reason", "HTTP/1.1 204 No Content\r\nelectric-offset: 1_0\r\n\r\n", {}, 204, ""},
        {"status without reason", "HTTP/1.1 200\r\n\r\nabc", {}, 200, "abc"},
        {"two spaces before the code", "HTTP/1.1  200 OK\r\n\r\n", NetError::HttpMalformed},
        {"code not a number", "HTTP/1.1 2x0 OK\r\n\r\n", NetError::HttpMalformed},
        {"code beyond 16 bits", "HTTP/1.1 70000 OK\r\n\r\n", NetError::HttpMalformed},
        {"no status code", "HTTP/1.1\r\n\r\n", NetError::HttpMalformed},
        {"no end of head", "HTTP/1.1 200 OK\r\nA: b\r\n", NetError::HttpMalformed},
        {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", NetError::HttpMalformed},
        {"length in capitals with blanks", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: \t5 \r\n\r\nhello", {}, 200, "hello"},
        {"length shorter than rest",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789ab",
         {},
         200,
         "0123456789"},
        {"rest shorter than length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234567", NetError::ShortRead},
        {"later length wins", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: 2\r\n\r\nabc", {}, 200, "ab"},
        {"length not decimal", "HTTP/1.1 200 OK\r\nContent-Length: 0x5\r\n\r\nhello", NetError::HttpMalformed},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", NetError::HttpMalformed},
        {"length beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", NetError::BodyTooLarge},
        {"no length reads to the end", "HTTP/1.1 500 Oops\r\nX: y\r\n\r\nall of it", {}, 500, "all of it"},
        {"chunked with extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n4;name=v\r\nwiki\r\n0\r\n\r\n",
         {},
         200,
         "wiki"},
        {"chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         {},
         200,
         "hello"},
        {"chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
         NetError::HttpMalformed},
        {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", NetError::HttpMalformed},
        {"gzip before chunked is not chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n4\r\nwiki\r\n0\r\n\r\n",
         {},
         200,
         "4\r\nwiki\r\n0\r\n\r\n"},
        {"header value with a bare CR", "HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", NetError::HttpMalformed},
        {"header value with NUL", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27), NetError::HttpMalformed},
        // RFC 9110 15.2: interim responses before the final one are skipped.
        {"interim heads before the answer",
         "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         {},
         200,
         "ok"},
        {"an interim head alone", "HTTP/1.1 103 Early Hints\r\n\r\n", NetError::HttpMalformed},
        {"101 is no interim head",
         "HTTP/1.1 101 Switching Protocols\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         {},
         101,
         "HTTP/1.1 200 OK\r\n\r\n"},
        {"interim heads past the head's cap",
         [] {
             std::string raw;
             while (raw.size() <= maxHttpHeadBytes)
                 raw += "HTTP/1.1 103 Early Hints\r\n\r\n";
             return raw + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
         }(),
         NetError::HttpMalformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = readResponse(c.raw);
        if (c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(netErrorName(parsed.error()), netErrorName(*c.error));
        } else {
            ASSERT_TRUE(parsed) << netErrorName(parsed.error());
            EXPECT_EQ(parsed->status, c.status);
            EXPECT_EQ(parsed->body, c.body);
        }
    }
}

TEST(HttpResponseParser, HeadersKeepOrderCaseAndTrimmedValues) {
    auto parsed = readResponse(
        "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  5\t\r\nelectric-handle: h1\r\nElectric-Handle: h2\r\n\r\nhello");
    ASSERT_TRUE(parsed);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CONTENT-LENGTH", "5"}, {"electric-handle", "h1"}, {"Electric-Handle", "h2"}};
    EXPECT_EQ(parsed->headers, expected);
    EXPECT_EQ(findHeader(*parsed, "ELECTRIC-handle"), "h1");
    EXPECT_EQ(findHeader(*parsed, "electric-offset"), std::nullopt);
}

TEST(ChunkedDecoder, Table) {
    struct Case {
        const char *name;
        std::string input;
        std::optional<NetError> error;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"one chunk", "4\r\nwiki\r\n0\r\n\r\n", {}, "wiki"},
        {"two chunks and trailers", "4\r\nwiki\r\n5\r\npedia\r\n0\r\nX-Trailer: 1\r\n\r\n", {}, "wikipedia"},
        {"upper-case hex", "A\r\n0123456789\r\n0\r\n\r\n", {}, "0123456789"},
        {"ends at a chunk boundary", "4\r\nwiki\r\n", {}, "wiki"},
        {"empty input", "", {}, ""},
        {"size line without CR LF", "4", NetError::Truncated},
        {"data cut short", "4\r\nwi", NetError::Truncated},
        {"no CR LF after data", "4\r\nwikiXX0\r\n\r\n", NetError::Truncated},
        {"empty size", "\r\nwiki\r\n", NetError::InvalidCharacter},
        {"not hex", "4g\r\nwiki\r\n", NetError::InvalidCharacter},
        {"beyond 64 bits", "10000000000000000\r\n", NetError::Overflow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeChunked(c.input);
        if (c.error) {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(netErrorName(decoded.error()), netErrorName(*c.error));
        } else {
            ASSERT_TRUE(decoded) << netErrorName(decoded.error());
            EXPECT_EQ(*decoded, c.output);
        }
    }
}

// A response cut anywhere before its end never parses as a complete one.
TEST(HttpResponseParser, EveryTruncationOfALengthFramedResponseFails) {
    const std::string full = "HTTP/1.1 200 OK\r\nelectric-handle: h\r\nContent-Length: 12\r\n\r\n[1,2,3,4,5]\n";
    ASSERT_TRUE(readResponse(full));
    for (size_t cut = 0; cut < full.size(); ++cut) {
        auto parsed = readResponse(std::string_view(full).substr(0, cut));
        EXPECT_FALSE(parsed) << "cut at " << cut;
    }
}

namespace {

// Serves one fixed response to every connection, written in two parts split
// at `split` with a pause between them, so the client reads across the cut.
class SplitServer {
public:
    explicit SplitServer(std::string response) : m_response(std::move(response)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SplitServer() { ::close(m_fd); }
    uint16_t port() const { return m_port; }

    // Accepts one connection and answers it split at `split`.
    void serveOne(size_t split) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        ::send(client, m_response.data(), split, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // let the first part arrive alone
        ::send(client, m_response.data() + split, m_response.size() - split, MSG_NOSIGNAL);
        ::close(client);
    }

private:
    std::string m_response;
    int m_fd = -1;
    uint16_t m_port = 0;
};

// The exchange as the shape poller makes it: read into memory of its own
// (ResponseBuffer), the body left in place; copied out here to compare.
NetResult<HttpResponse> httpGetBuffered(const quenlark::core::Endpoint &endpoint, const GetRequest &request,
                                        const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto sent = sendGet(endpoint, request, timeouts, cancel);
    if (!sent)
        return std::unexpected(sent.error());
    auto got = sent->receiveBuffered();
    if (!got)
        return std::unexpected(got.error());
    HttpResponse response = std::move(got->head);
    EXPECT_TRUE(response.body.empty());
    EXPECT_LE(got->bodyStart + got->bodySize, got->buffer.size());
    response.body.assign(got->body().data(), got->body().size());
    return response;
}

// An observer of a body as it arrives that checks what it is told: one begin
// with the body's room, then counts of bytes that only grow and stay below the
// declared length (a chunked body: counts of decoded bytes), those bytes
// already the body's, and one end after which it hears nothing.
class CheckingObserver final : public BodyObserver {
public:
    bool begin(const HttpResponse &head, char *body, size_t length) override {
        EXPECT_FALSE(m_began || m_ended);
        EXPECT_GT(length, 0u);
        m_began = true;
        m_status = head.status;
        m_body = body;
        m_length = length;
        const auto coding = findHeader(head, "transfer-encoding");
        m_chunked = coding && *coding == "chunked";
        return true;
    }
    void arrived(size_t bytes) override {
        EXPECT_TRUE(m_began && !m_ended);
        EXPECT_GT(bytes, m_seen.size());
        if (!m_chunked) {
            EXPECT_LT(bytes, m_length);
        }
        m_seen.append(m_body + m_seen.size(), bytes - m_seen.size());
    }
    void end() override {
        EXPECT_TRUE(m_began && !m_ended);
        m_ended = true;
    }
    // After the exchange: `got` is what it read, if anything.
    void checkAfter(const NetResult<BufferedResponse> &got) {
        EXPECT_EQ(m_ended, m_began) << "a body followed is let go on every way out";
        if (got) {
            const auto coding = findHeader(got->head, "transfer-encoding");
            if (coding && *coding == "chunked") {
                EXPECT_TRUE(m_began) << "a chunked body is followed too";
            }
        }
        if (!got || !m_began)
            return;
        EXPECT_EQ(m_status, got->head.status);
        EXPECT_EQ(m_body, got->buffer.data() + got->bodyStart) << "the body stayed where it was offered";
        if (!m_chunked) {
            EXPECT_EQ(m_length, got->bodySize);
        }
        EXPECT_EQ(m_seen, std::string_view(m_body, got->bodySize).substr(0, m_seen.size()));
    }

private:
    bool m_began = false, m_ended = false, m_chunked = false;
    uint16_t m_status = 0;
    char *m_body = nullptr;
    size_t m_length = 0;
    std::string m_seen; // the bytes told of, copied as they were told
};

// The same, the body followed as it arrives (as the shape poller follows a large one).
NetResult<HttpResponse> httpGetFollowed(const quenlark::core::Endpoint &endpoint, const GetRequest &request,
                                        const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto sent = sendGet(endpoint, request, timeouts, cancel);
    if (!sent)
        return std::unexpected(sent.error());
    CheckingObserver observer;
    auto got = sent->receiveBuffered({}, &observer);
    observer.checkAfter(got);
    if (!got)
        return std::unexpected(got.error());
    HttpResponse response = std::move(got->head);
    response.body.assign(got->body().data(), got->body().size());
    return response;
}

// The ways of reading a response, which must agree on everything.
struct Reader {
    const char *name;
    NetResult<HttpResponse> (*get)(const quenlark::core::Endpoint &, const GetRequest &, const ConnectionTimeouts &,
                                   CancelToken *);
};
const Reader readers[] = {{"into a string", &httpGet},
                          {"into a response buffer", &httpGetBuffered},
                          {"into a response buffer, followed as it arrives", &httpGetFollowed}};

} // namespace

TEST(HttpExchange, ResponsesSplitAtEveryByteReadTheSame) {
    const std::vector<std::string> responses = {
        "HTTP/1.1 200 OK\r\nelectric-handle: h-1\r\nelectric-offset: 3_0\r\nContent-Length: "
        "15\r\n\r\n[{\"a\":1},{}]\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n",
        "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n[1,2]",
    };
    for (const auto &raw : responses) {
        auto expected = readResponse(raw);
        ASSERT_TRUE(expected);
        SplitServer server(raw);
        for (const Reader &reader : readers) {
            SCOPED_TRACE(reader.name);
            for (size_t split = 0; split <= raw.size(); ++split) {
                std::thread serving([&] { server.serveOne(split); });
                auto got = reader.get(quenlark::core::Endpoint{"127.0.0.1", server.port(), false},
                                      GetRequest{"/v1/shape", {}, {}}, {}, nullptr);
                serving.join();
                ASSERT_TRUE(got) << "split at " << split << ": " << netErrorName(got.error());
                EXPECT_EQ(got->status, expected->status);
                EXPECT_EQ(got->headers, expected->headers);
                EXPECT_EQ(got->body, expected->body) << "split at " << split;
            }
        }
    }
}

// A body followed as it arrives is let go when the response ends short of it,
// wherever the cut between the two reads falls: nothing is left reading memory
// that the failed exchange gives back.
TEST(HttpExchange, AFollowedBodyIsLetGoWhenTheResponseEndsShort) {
    const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n[{\"a\":1},{\"b\":2}";
    SplitServer server(raw);
    for (size_t split = 0; split <= raw.size(); ++split) {
        std::thread serving([&] { server.serveOne(split); });
        auto got = httpGetFollowed(quenlark::core::Endpoint{"127.0.0.1", server.port(), false},
                                   GetRequest{"/v1/shape", {}, {}}, {}, nullptr);
        serving.join();
        ASSERT_FALSE(got) << "split at " << split;
        EXPECT_EQ(netErrorName(got.error()), netErrorName(NetError::ShortRead)) << "split at " << split;
    }
}

// A response read into the memory of an earlier one (as the shape poller reads
// the next part of a catch-up) holds only itself, whatever that memory held.
TEST(HttpExchange, AResponseReadIntoEarlierMemoryHoldsOnlyItself) {
    const std::string raw = "HTTP/1.1 200 OK\r\nelectric-offset: 3_0\r\nContent-Length: 9\r\n\r\n[{\"a\":1}]";
    struct Case {
        const char *name;
        size_t length, capacity;
    };
    const Case cases[] = {
        {"nothing", 0, 0}, {"a shorter text", 7, 0}, {"a longer text", 5000, 0}, {"a megabyte, empty", 0, 1 << 20}};
    SplitServer server(raw);
    // One request sent and the whole response served before it is read.
    const auto sendOne = [&] {
        std::thread serving([&] { server.serveOne(raw.size()); });
        auto sent = sendGet(quenlark::core::Endpoint{"127.0.0.1", server.port(), false},
                            GetRequest{"/v1/shape", {}, {}}, {}, nullptr);
        serving.join();
        return sent;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string room(c.length, 'z');
        room.reserve(c.capacity);
        auto sent = sendOne();
        ASSERT_TRUE(sent) << netErrorName(sent.error());
        auto got = sent->receive(std::move(room));
        ASSERT_TRUE(got) << netErrorName(got.error());
        EXPECT_EQ(got->body, "[{\"a\":1}]");
        EXPECT_EQ(findHeader(*got, "electric-offset"), "3_0");
    }
    // The same into a response buffer: a room far larger than the response
    // is given back for one that fits it.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("response buffer: ") + c.name);
        ResponseBuffer room;
        room.resize(c.length);
        std::memset(room.data(), 'z', c.length);
        room.reserve(c.capacity);
        auto sent = sendOne();
        ASSERT_TRUE(sent) << netErrorName(sent.error());
        auto got = sent->receiveBuffered(std::move(room));
        ASSERT_TRUE(got) << netErrorName(got.error());
        EXPECT_EQ(std::string_view(got->body().data(), got->body().size()), "[{\"a\":1}]");
        EXPECT_EQ(findHeader(got->head, "electric-offset"), "3_0");
        EXPECT_LT(got->buffer.capacity(), size_t(1) << 19);
    }
}

TEST(HttpExchange, RefusedConnectionIsConnectionRefused) {
    // Bind a port and close it again: nothing listens there.
    auto got = httpGet(quenlark::core::Endpoint{"127.0.0.1", quenlark::test::freeLoopbackPort(), false},
                       GetRequest{"/", {}, {}}, {}, nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), NetError::ConnectionRefused);
}

namespace {

// A resolver that fails with `failingCode` (0: succeeds with no address).
std::atomic<int> failingCode{0};
int failingResolver(const char *, const char *, const addrinfo *, addrinfo **result) {
    *result = nullptr;
    return failingCode.load();
}

} // namespace

// Each way the resolver fails keeps its name for a request, so a mistyped
// host reads apart from a refused port; a terminal's opening reads IoError.
TEST(HttpExchange, ResolverFailuresKeepTheirNames) {
    struct Case {
        int code;
        NetError request;
    };
    const Case cases[] = {
        {EAI_NONAME, NetError::UnknownHostName},
        {EAI_AGAIN, NetError::TemporaryNameServerFailure},
        {EAI_FAIL, NetError::NameServerFailure},
        {EAI_NODATA, NetError::HostLacksNetworkAddresses},
        {EAI_ADDRFAMILY, NetError::HostLacksNetworkAddresses},
        {EAI_SERVICE, NetError::ServiceUnavailable},
        {EAI_FAMILY, NetError::AddressFamilyNotSupported},
        {EAI_MEMORY, NetError::OutOfMemory},
        {EAI_SYSTEM, NetError::IoError},
        {0, NetError::UnknownHostName}, // an answer without any address
    };
    Connection::setResolver(&failingResolver);
    for (const auto &c : cases) {
        failingCode = c.code;
        const quenlark::core::Endpoint endpoint{"quenlark.example", 80, false};
        auto got = httpGet(endpoint, GetRequest{"/", {}, {}}, {}, nullptr);
        ASSERT_FALSE(got) << c.code;
        EXPECT_EQ(netErrorName(got.error()), netErrorName(c.request)) << c.code;
        auto terminal = Connection::open(endpoint, Connection::Purpose::Terminal, {}, nullptr, false);
        ASSERT_FALSE(terminal) << c.code;
        EXPECT_EQ(terminal.error(), c.code == EAI_MEMORY ? NetError::OutOfMemory : NetError::IoError) << c.code;
    }
    Connection::setResolver(nullptr);
}

TEST(HttpExchange, OnlyLoopbackPeersMayReceiveABearerInClear) {
    auto v4 = [](const char *text) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a.sin_addr);
        return isLoopbackAddress(reinterpret_cast<sockaddr *>(&a));
    };
    auto v6 = [](const char *text) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a.sin6_addr);
        return isLoopbackAddress(reinterpret_cast<sockaddr *>(&a));
    };
    EXPECT_TRUE(v4("127.0.0.1"));
    EXPECT_TRUE(v4("127.8.9.10"));
    EXPECT_FALSE(v4("10.0.0.1"));
    EXPECT_FALSE(v4("128.0.0.1"));
    EXPECT_TRUE(v6("::1"));
    EXPECT_TRUE(v6("::ffff:127.0.0.1"));
    EXPECT_FALSE(v6("::ffff:10.0.0.1"));
    EXPECT_FALSE(v6("fe80::1"));
}

namespace {

// Accepts one connection on a thread, reads the request head, then runs
// `answer` with the client socket; closes it once `answer` returns or the
// test ends (whichever is later).
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(int client, const std::atomic<bool> &done)> answer) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            char buffer[4096];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            answer(client, m_done);
            // Keeps the connection open until the test is over: the client
            // must not need the end of the stream to finish.
            quenlark::test::waitUntil([this] { return m_done.load(); }, std::chrono::seconds(30));
            ::close(client);
        });
    }
    ~ScriptedServer() {
        m_done = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    quenlark::core::Endpoint endpoint() const { return {"127.0.0.1", m_port, false}; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

void sendText(int client, std::string_view text) { ::send(client, text.data(), text.size(), MSG_NOSIGNAL); }

} // namespace

// The client stops at the declared length: a body past the cap is refused from
// its head alone, and a complete body is taken without waiting for the peer
// to close. Neither waits for the read deadline.
TEST(HttpExchange, DeclaredLengthDecidesWithoutWaitingForTheEndOfTheStream) {
    struct Case {
        const char *name;
        std::string response;
        std::optional<NetError> error;
        std::string body;
    };
    const Case cases[] = {
        {"over the cap", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(maxHttpBodyBytes + 1) + "\r\n\r\n[",
         NetError::BodyTooLarge, ""},
        {"complete, connection left open", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n[42]", std::nullopt, "[42]"},
        {"complete, more bytes after it", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]garbage", std::nullopt, "[]"},
    };
    for (const Reader &reader : readers)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            ScriptedServer server([&](int client, const std::atomic<bool> &) { sendText(client, c.response); });
            // The server keeps the connection open far beyond this read deadline.
            auto got = reader.get(server.endpoint(), GetRequest{"/v1/shape", {}, {}}, ConnectionTimeouts{5000, 2000, 0},
                                  nullptr);
            if (c.error) {
                ASSERT_FALSE(got);
                EXPECT_EQ(netErrorName(got.error()), netErrorName(*c.error));
            } else {
                ASSERT_TRUE(got) << netErrorName(got.error());
                EXPECT_EQ(got->body, c.body);
            }
        }
}

// A chunked body is bounded as a declared one is: a chunk that would take the
// body past the cap is refused from its size line, an endless run of small
// chunks stops at the cap, and the last chunk ends the read. None waits for
// the read deadline or the end of the stream.
TEST(HttpExchange, ChunkedBodiesAreBoundedLikeDeclaredOnes) {
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char *name;
        std::function<void(int client, const std::atomic<bool> &done)> answer;
        std::optional<NetError> error;
        std::string body;
    };
    const Case cases[] = {
        {"a chunk past the cap",
         [&](int client, const std::atomic<bool> &) {
             char size[32];
             std::snprintf(size, sizeof size, "%zx\r\n[", maxHttpBodyBytes + 1);
             sendText(client, head + "10\r\n0123456789abcdef\r\n" + size);
         },
         NetError::BodyTooLarge, ""},
        {"endless small chunks",
         [&](int client, const std::atomic<bool> &done) {
             sendText(client, head);
             const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
             std::string burst;
             for (int i = 0; i < 16; ++i)
                 burst += chunk;
             // Until the client stops reading (it closes) or the test ends.
             while (!done.load() && ::send(client, burst.data(), burst.size(), MSG_NOSIGNAL) > 0) {
             }
         },
         NetError::BodyTooLarge, ""},
        {"the last chunk, connection left open",
         [&](int client, const std::atomic<bool> &) {
             sendText(client, head + "3;x=1\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n");
         },
         std::nullopt, "[1,2]"},
        {"a bad chunk end",
         [&](int client, const std::atomic<bool> &) { sendText(client, head + "2\r\n[]XX0\r\n\r\n"); },
         NetError::HttpMalformed, ""},
    };
    for (const Reader &reader : readers)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            ScriptedServer server(c.answer);
            // The read ends on the last chunk or the refusal, not on the read
            // time-out: a generous bound that a loaded machine still meets.
            const auto started = std::chrono::steady_clock::now();
            auto got = reader.get(server.endpoint(), GetRequest{"/v1/shape", {}, {}},
                                  ConnectionTimeouts{5000, 60000, 0}, nullptr);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
            if (c.error) {
                ASSERT_FALSE(got);
                EXPECT_EQ(netErrorName(got.error()), netErrorName(*c.error));
            } else {
                ASSERT_TRUE(got) << netErrorName(got.error());
                EXPECT_EQ(got->body, c.body);
            }
        }
}

// A peer that sends a byte now and then, each well within the read deadline,
// still cannot hold a request past its overall deadline.
TEST(HttpExchange, ATricklingPeerMeetsTheOverallDeadline) {
    const std::vector<std::string> heads = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
                                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffff\r\n",
                                            "HTTP/1.1 200 OK\r\nX-Slow: "};
    for (const auto &head : heads) {
        SCOPED_TRACE(head);
        ScriptedServer server([&](int client, const std::atomic<bool> &done) {
            sendText(client, head);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done.load() && std::chrono::steady_clock::now() < giveUp) {
                sendText(client, "x");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        auto got =
            httpGet(server.endpoint(), GetRequest{"/v1/shape", {}, {}}, ConnectionTimeouts{5000, 5000, 600}, nullptr);
        ASSERT_FALSE(got);
        EXPECT_EQ(netErrorName(got.error()), netErrorName(NetError::TimedOut));
    }
}

} // namespace httpclienttest
