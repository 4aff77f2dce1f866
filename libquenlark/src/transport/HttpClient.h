// The core's own HTTP/1.1 client: one request per connection
// ("Connection: close"), the whole response read into memory and parsed
// afterwards (its body, when declared, offered to an observer as it arrives).
// Used by the shape poller (GET) and the write threads (JSON).
#pragma once

#include "base/Endpoint.h"
#include "transport/Connection.h"
#include "transport/NetError.h"
#include "transport/ResponseBuffer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlark::transport {

class CancelToken;

// Bodies above this size are refused (the response is not kept).
inline constexpr size_t maxHttpBodyBytes = 64ull * 1024 * 1024;
// The head of a response may add this much on top of the body.
inline constexpr size_t maxHttpHeadBytes = 64 * 1024;

struct HttpResponse {
    uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // in order received, trimmed, case as received
    std::string body;                                         // after chunked decoding
};

// A response whose body stays in the memory it was read into: bytes
// [bodyStart, bodyStart + bodySize) of `buffer` (a chunked body decoded in
// place), so a large body is neither moved nor copied.
struct BufferedResponse {
    HttpResponse head; // status and headers; its body is empty
    ResponseBuffer buffer;
    size_t bodyStart = 0;
    size_t bodySize = 0;

    std::span<char> body() { return {buffer.data() + bodyStart, bodySize}; }
};

// Where the body of a complete response text lies, from its head: bytes
// [start, start + length); for a chunked body, the undecoded rest. Refuses what
// readResponse refuses about the head and a body's length.
struct LocatedBody {
    HttpResponse head; // status and headers; its body is empty
    size_t start = 0;
    size_t length = 0;
    bool chunked = false;
};
NetResult<LocatedBody> locateBody(std::string_view raw);

// Told of a response's body while it is read, so that the body can be worked
// on before its last byte is there (the shape poller parses a large one as it
// arrives). A body of declared length is offered, and a chunked one read into
// a response buffer (decoded in place; told as its decoded bytes arrive): the
// room is made whole once the head is read (for a chunked body, room for the
// largest body allowed), so its bytes never move while the rest is read.
// Called on the thread reading the response.
class BodyObserver {
public:
    virtual ~BodyObserver() = default;
    // The head is read (`head`: status and headers) and declares `length` (not
    // zero) bytes of body, which will be at `body`: whether to follow them. For
    // a chunked body `length` is a guess (1 MiB).
    virtual bool begin(const HttpResponse &head, char *body, size_t length) = 0;
    // The body's first `bytes` bytes are there, more than told before and
    // fewer than all (the read that completes the body is not told).
    virtual void arrived(size_t bytes) = 0;
    // The read is over, the body whole or not (then its memory may go next):
    // once this returns, nothing of the observer's may touch the body. Called
    // once after a begin that returned true.
    virtual void end() = 0;
};

struct GetRequest {
    std::string_view target; // path and query, already encoded
    std::optional<std::string_view> bearer;
    std::optional<std::string_view> handle; // sent as "electric-handle"
};

enum class HttpMethod { Post, Delete };

struct JsonRequest {
    HttpMethod method = HttpMethod::Post;
    std::string_view path;
    std::optional<std::string_view> bearer;
    std::string_view body; // sent unchanged
};

std::string_view methodName(HttpMethod method);

// The Host header's value: the host, and its port unless the scheme's default.
std::string hostHeaderValue(const core::Endpoint &endpoint);

// Request texts (CR LF line ends, values unchanged). A value holding CR, LF
// or NUL is refused with InvalidHeaderValue.
NetResult<std::string> buildGetRequest(std::string_view host, const GetRequest &request);
NetResult<std::string> buildJsonRequest(std::string_view host, const JsonRequest &request);

// Parses a complete response text.
NetResult<HttpResponse> readResponse(std::string_view raw);
// The same, taking the body out of `raw` without copying it.
NetResult<HttpResponse> readOwnedResponse(std::string &&raw);
// Decodes a chunked body (Truncated, InvalidCharacter, Overflow).
NetResult<std::string> decodeChunked(std::string_view bytes);
// The first header whose name equals `name` ignoring ASCII case.
std::optional<std::string_view> findHeader(const HttpResponse &response, std::string_view name);

// A request that was sent and whose response is read later, so that the
// service prepares it while the caller does something else. The response
// waits in the connection meanwhile (once the socket's buffers are full, the
// peer waits to send the rest); the exchange's overall deadline runs from the
// sending. Dropping it closes the connection unread.
class SentRequest {
public:
    // Opens a connection and sends `requestText`.
    static NetResult<SentRequest> send(const core::Endpoint &endpoint, std::string_view requestText, bool carriesSecret,
                                       const ConnectionTimeouts &timeouts, CancelToken *cancel);
    // Reads to the end of the stream and parses; once (IoError after that).
    // The response is read into `room` (what it holds is dropped, its memory
    // kept), so a caller that hands back an earlier body reads into memory
    // already in use instead of fresh pages.
    NetResult<HttpResponse> receive(std::string room = {});
    // The same into memory of its own (see ResponseBuffer), the body left in
    // place: a large body read into fresh memory costs a few page faults, and
    // its memory goes back to the system when the response is freed. `room`,
    // the memory of an earlier response, is used as receive() uses it, and
    // given back for smaller room when the declared body needs less than half.
    // `observer`, when set, is offered the body as it arrives.
    NetResult<BufferedResponse> receiveBuffered(ResponseBuffer room = {}, BodyObserver *observer = nullptr);

private:
    SentRequest() = default;

    std::unique_ptr<Connection> m_connection;
    ConnectionTimeouts m_timeouts;
    CancelToken *m_cancel = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
};

// The exchanges: open, send, read to the end of the stream, parse.
NetResult<HttpResponse> httpGet(const core::Endpoint &endpoint, const GetRequest &request,
                                const ConnectionTimeouts &timeouts, CancelToken *cancel);
// The first half of httpGet.
NetResult<SentRequest> sendGet(const core::Endpoint &endpoint, const GetRequest &request,
                               const ConnectionTimeouts &timeouts, CancelToken *cancel);
NetResult<HttpResponse> writeRequest(const core::Endpoint &endpoint, const JsonRequest &request,
                                     const ConnectionTimeouts &timeouts, CancelToken *cancel);

} // namespace quenlark::transport
