#include "transport/HttpClient.h"

#include "transport/CancelToken.h"
#include "transport/DecimalText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace quenlark::transport {

namespace {

bool safeHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// How the head frames the body: the declared length and whether it is chunked.
struct BodyFraming {
    std::optional<uint64_t> contentLength;
    bool chunked = false;
};

// Reads the framing headers of a head (the bytes before CR LF CR LF). A
// malformed head is left to readResponse, which refuses it.
BodyFraming framingOf(std::string_view head) {
    BodyFraming framing;
    size_t lineEnd = head.find("\r\n");
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        const std::string_view line = head.substr(0, lineEnd);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimBlanks(line.substr(0, colon));
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        uint64_t length = 0;
        if (equalsIgnoringCase(name, "content-length") && parseDecimal(value, length))
            framing.contentLength = length;
        else if (equalsIgnoringCase(name, "transfer-encoding") && equalsIgnoringCase(value, "chunked"))
            framing.chunked = true;
    }
    return framing;
}

// Whether a head (the bytes before CR LF CR LF) is an interim response, which
// a client skips for the final one that follows (RFC 9110 15.2): 1xx, except
// 101, which would switch protocols that were never asked for.
bool isInterimHead(std::string_view head) {
    const size_t space = head.find(' ');
    if (space == std::string_view::npos || head.size() < space + 4)
        return false;
    const std::string_view code = head.substr(space + 1, 3);
    return code[0] == '1' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9' && code != "101" &&
           (head.size() == space + 4 || head[space + 4] == ' ' || head[space + 4] == '\r');
}

// Parses a response head (the bytes before CR LF CR LF): status and headers.
NetResult<HttpResponse> parseHead(std::string_view head, std::optional<uint64_t> &contentLength, bool &chunked);

// The size of a chunk from its size line (hex digits, extensions after ';'
// dropped): InvalidCharacter for an empty or non-hex size, Overflow past 64 bits.
NetResult<uint64_t> chunkSize(std::string_view line) {
    if (const size_t semicolon = line.find(';'); semicolon != std::string_view::npos)
        line = line.substr(0, semicolon);
    if (line.empty())
        return std::unexpected(NetError::InvalidCharacter);
    uint64_t size = 0;
    for (char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::unexpected(NetError::InvalidCharacter);
        if (size > (UINT64_MAX >> 4))
            return std::unexpected(NetError::Overflow);
        size = (size << 4) | static_cast<uint64_t>(digit);
    }
    return size;
}

// A chunked body decoded as it arrives, in place: chunk data is moved down
// over the framing in the same buffer, so the buffer never holds much more
// than the body itself. A chunk whose declared size would take the body past
// the cap is refused as soon as its size line is read, as a declared length
// is; the last chunk ends the read.
class ChunkedReader {
public:
    explicit ChunkedReader(size_t bodyStart) : m_decodedEnd(bodyStart), m_scan(bodyStart) {}

    // Decodes what the `size` bytes at `raw` hold past what was decoded, then
    // drops the framing bytes already used; returns the bytes left. An error
    // ends the exchange.
    NetResult<size_t> advance(char *raw, size_t size);
    bool done() const { return m_state == State::Done; }
    // At the end of the stream: whole chunks so far are a body, a cut one is not.
    bool endsCleanly(size_t size) const { return m_state == State::SizeLine && m_scan == size; }
    size_t decodedEnd() const { return m_decodedEnd; }

    // A size line (hex digits and extensions) longer than this is refused.
    static constexpr size_t maxSizeLine = 4096;

private:
    enum class State { SizeLine, Data, DataEnd, Done };
    State m_state = State::SizeLine;
    uint64_t m_chunkLeft = 0;
    size_t m_decodedEnd; // end of the decoded body in the buffer
    size_t m_scan;       // first byte not looked at yet
    uint64_t m_decoded = 0;
};

NetResult<size_t> ChunkedReader::advance(char *raw, size_t size) {
    const std::string_view text(raw, size);
    for (;;) {
        if (m_state == State::SizeLine) {
            const size_t lineEnd = text.find("\r\n", m_scan);
            if (lineEnd == std::string_view::npos) {
                if (size - m_scan > maxSizeLine)
                    return std::unexpected(NetError::HttpMalformed);
                break;
            }
            const auto parsed = chunkSize(text.substr(m_scan, lineEnd - m_scan));
            if (!parsed)
                return std::unexpected(NetError::HttpMalformed);
            const uint64_t chunk = *parsed;
            m_scan = lineEnd + 2;
            if (chunk == 0) {
                m_state = State::Done; // trailers, if any, are not read
                break;
            }
            if (chunk > maxHttpBodyBytes - m_decoded)
                return std::unexpected(NetError::BodyTooLarge);
            m_chunkLeft = chunk;
            m_state = State::Data;
        }
        if (m_state == State::Data) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size - m_scan, m_chunkLeft));
            if (take != 0 && m_decodedEnd != m_scan)
                std::memmove(raw + m_decodedEnd, raw + m_scan, take);
            m_decodedEnd += take;
            m_scan += take;
            m_decoded += take;
            m_chunkLeft -= take;
            if (m_chunkLeft != 0)
                break;
            m_state = State::DataEnd;
        }
        if (m_state == State::DataEnd) {
            if (size - m_scan < 2)
                break;
            if (text.compare(m_scan, 2, "\r\n") != 0)
                return std::unexpected(NetError::HttpMalformed);
            m_scan += 2;
            m_state = State::SizeLine;
        }
    }
    // What lies between the decoded body and the next undecoded byte is used up.
    std::memmove(raw + m_decodedEnd, raw + m_scan, size - m_scan);
    size -= m_scan - m_decodedEnd;
    m_scan = m_decodedEnd;
    return size;
}

} // namespace

NetResult<SentRequest> SentRequest::send(const core::Endpoint &endpoint, std::string_view requestText,
                                         bool carriesSecret, const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto opened = Connection::open(endpoint, Connection::Purpose::Request, timeouts, cancel, carriesSecret);
    if (!opened) {
        // The resolver's names and ConnectionRefused tell a mistyped host
        // from a server that is down; other failures read IoError.
        const NetError e = opened.error();
        switch (e) {
        case NetError::OutOfMemory:
        case NetError::InsecureCredentials:
        case NetError::UnknownHostName:
        case NetError::TemporaryNameServerFailure:
        case NetError::NameServerFailure:
        case NetError::HostLacksNetworkAddresses:
        case NetError::ServiceUnavailable:
        case NetError::AddressFamilyNotSupported:
        case NetError::ConnectionRefused: return std::unexpected(e);
        default: return std::unexpected(NetError::IoError);
        }
    }
    SentRequest sent;
    sent.m_connection = std::move(*opened);
    sent.m_timeouts = timeouts;
    sent.m_cancel = cancel;
    sent.m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts.totalTimeoutMs);
    if (!sent.m_connection->writeAll(requestText))
        return std::unexpected(NetError::IoError);
    return sent;
}

namespace {

// Where a response read to its end keeps its body: the head ends at
// `bodyStart`; a chunked body was decoded in place (`chunks`).
struct ReadFraming {
    size_t bodyStart = 0;
    std::optional<ChunkedReader> chunks;
};

// A string's room stays as the caller gave it; a response buffer's is given
// back when it is far larger than the declared response needs.
void fitRoom(std::string &, size_t) {}
void fitRoom(ResponseBuffer &raw, size_t bytes) { raw.fit(bytes); }

// Room for `bytes` at once, so nothing read into it moves: a chunked body
// followed as it arrives has no declared length, so its room is made for the
// largest body allowed (address space only, until the body's bytes use it).
// Only a response buffer is followed.
bool reserveWhole(std::string &, size_t) { return false; }
bool reserveWhole(ResponseBuffer &raw, size_t bytes) {
    try {
        raw.reserve(bytes);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// A body of declared length offered to an observer, told how much has
// arrived after each read and of the end on every way out of the read.
class BodyFollowing {
public:
    ~BodyFollowing() {
        if (m_observer)
            m_observer->end();
    }
    // `head` (the bytes before its blank line) declares `length` bytes of body,
    // whose room at `body` is made whole: offers them to `observer`.
    void offer(BodyObserver *observer, std::string_view head, char *body, size_t length) {
        std::optional<uint64_t> contentLength;
        bool chunked = false;
        auto parsed = parseHead(head, contentLength, chunked);
        if (parsed && observer->begin(*parsed, body, length))
            m_observer = observer;
    }
    // The body's first `bytes` bytes are there.
    void arrived(size_t bytes) {
        if (m_observer && bytes > m_told) {
            m_observer->arrived(bytes);
            m_told = bytes;
        }
    }

private:
    BodyObserver *m_observer = nullptr;
    size_t m_told = 0;
};

// Reads a response into `raw` (a std::string or a ResponseBuffer) to the end
// of the stream, of the declared body or of the last chunk, within the
// exchange's time-outs and caps. The connection is closed on every way out.
// A declared body is offered to `observer`, when set, as it arrives.
template <class Raw>
NetResult<ReadFraming> readToEnd(Connection &connection, const ConnectionTimeouts &timeouts,
                                 std::chrono::steady_clock::time_point deadline, CancelToken *cancel, Raw &raw,
                                 BodyObserver *observer) {
    using Clock = std::chrono::steady_clock;
    std::optional<size_t> bodyStart; // once the head is complete
    BodyFraming framing;
    std::optional<ChunkedReader> chunks; // a chunked body, decoded as it arrives
    size_t interimBytes = 0;             // of interim heads dropped
    BodyFollowing following;             // ended before `raw` can go, on every way out
    constexpr size_t readSize = 65536;   // read straight into `raw`, this much at a time
    for (;;) {
        uint32_t waitMs = timeouts.ioTimeoutMs;
        bool lastWait = false; // this wait ends at the overall deadline
        if (timeouts.totalTimeoutMs != 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::unexpected(NetError::TimedOut);
            lastWait = left <= static_cast<int64_t>(waitMs);
            waitMs = static_cast<uint32_t>(std::min<int64_t>(left, waitMs));
        }
        const size_t held = raw.size();
        try {
            // A chunked body never needs more room than the cap, its framing
            // and one read. Growing by doubling would move a body near the cap
            // into room for twice it, both held at once: past an eighth of
            // that room, the whole of it is taken in one step, whose pages
            // count only once they are written.
            if (chunks && held + readSize > raw.capacity()) {
                const size_t most = *bodyStart + maxHttpBodyBytes + ChunkedReader::maxSizeLine + 2 + readSize;
                const size_t doubled = std::max(raw.capacity() * 2, held + readSize);
                raw.reserve(doubled > most / 8 ? most : doubled);
            }
            raw.resize(held + readSize);
        } catch (const std::bad_alloc &) {
            return std::unexpected(NetError::OutOfMemory);
        }
        auto got = connection.read(raw.data() + held, readSize, waitMs);
        raw.resize(held + (got ? *got : 0));
        if (!got) {
            if (got.error() == NetError::TimedOut && lastWait)
                return std::unexpected(NetError::TimedOut);
            return std::unexpected(NetError::IoError);
        }
        if (*got == 0)
            break;
        size_t searchFrom = held >= 3 ? held - 3 : 0;
        if (!bodyStart) {
            size_t headEnd = std::string_view(raw.data(), raw.size()).find("\r\n\r\n", searchFrom);
            // Interim heads (103 Early Hints, ...) before the final one are
            // dropped as they come; together they count against the head's cap.
            while (headEnd != std::string_view::npos && isInterimHead(std::string_view(raw.data(), headEnd))) {
                interimBytes += headEnd + 4;
                if (interimBytes > maxHttpHeadBytes)
                    return std::unexpected(NetError::HttpMalformed);
                std::memmove(raw.data(), raw.data() + headEnd + 4, raw.size() - (headEnd + 4));
                raw.resize(raw.size() - (headEnd + 4));
                searchFrom = 0;
                headEnd = std::string_view(raw.data(), raw.size()).find("\r\n\r\n");
            }
            if (headEnd == std::string_view::npos) {
                if (raw.size() > maxHttpHeadBytes)
                    return std::unexpected(NetError::HttpMalformed);
                continue;
            }
            bodyStart = headEnd + 4;
            framing = framingOf(std::string_view(raw.data(), headEnd));
            if (framing.chunked) {
                chunks.emplace(*bodyStart);
                // No length to go by: the follower is told of a megabyte, which it plans its room for.
                constexpr size_t expected = size_t(1) << 20;
                if (observer && reserveWhole(raw, *bodyStart + maxHttpBodyBytes + 2 * readSize))
                    following.offer(observer, std::string_view(raw.data(), headEnd), raw.data() + *bodyStart, expected);
            }
            // A declared body past the cap is refused before any of it is read.
            if (!framing.chunked && framing.contentLength && *framing.contentLength > maxHttpBodyBytes)
                return std::unexpected(NetError::BodyTooLarge);
            if (!framing.chunked && framing.contentLength) {
                // Room for the whole body at once (and the spare of the last read), so it is never moved;
                // new room gets an eighth more, left untouched unless used, so a caller that reads the
                // next response into this memory (receive's `room`) fits one a little larger too.
                try {
                    const size_t needed = *bodyStart + static_cast<size_t>(*framing.contentLength) + readSize;
                    if (needed > raw.capacity())
                        raw.reserve(needed + needed / 8);
                    else
                        fitRoom(raw, needed + needed / 8);
                } catch (const std::bad_alloc &) {
                    return std::unexpected(NetError::OutOfMemory);
                }
                // The room holds the whole body now, so its bytes stay where they are.
                if (observer && *framing.contentLength != 0)
                    following.offer(observer, std::string_view(raw.data(), headEnd), raw.data() + *bodyStart,
                                    static_cast<size_t>(*framing.contentLength));
            }
        }
        const size_t bodyBytes = raw.size() - *bodyStart;
        if (chunks) {
            // Bounded like a declared body: refused at the first chunk that
            // would pass the cap, and ended by the last chunk.
            auto advanced = chunks->advance(raw.data(), raw.size());
            if (!advanced)
                return std::unexpected(advanced.error());
            raw.resize(*advanced);
            if (chunks->done())
                break;
            following.arrived(chunks->decodedEnd() - *bodyStart);
        } else if (framing.contentLength) {
            // The declared body is complete: whatever else the peer sends is not read.
            if (bodyBytes >= *framing.contentLength)
                break;
            following.arrived(bodyBytes);
        } else if (bodyBytes > maxHttpBodyBytes) {
            return std::unexpected(NetError::BodyTooLarge);
        }
    }
    connection.close();
    if (cancel && cancel->cancelled())
        return std::unexpected(NetError::IoError); // the end of the stream may be our own interruption
    if (chunks && !chunks->done() && !chunks->endsCleanly(raw.size()))
        return std::unexpected(NetError::HttpMalformed);
    return ReadFraming{bodyStart.value_or(0), std::move(chunks)};
}

} // namespace

NetResult<HttpResponse> SentRequest::receive(std::string room) {
    if (!m_connection)
        return std::unexpected(NetError::IoError);
    const std::unique_ptr<Connection> owned = std::move(m_connection); // closed on every way out
    std::string raw = std::move(room);
    raw.clear();
    auto read = readToEnd(*owned, m_timeouts, m_deadline, m_cancel, raw, nullptr);
    if (!read)
        return std::unexpected(read.error());
    if (!read->chunks)
        return readOwnedResponse(std::move(raw));
    std::optional<uint64_t> contentLength;
    bool chunked = false;
    auto response = parseHead(std::string_view(raw).substr(0, read->bodyStart - 4), contentLength, chunked);
    if (!response)
        return std::unexpected(response.error());
    raw.resize(read->chunks->decodedEnd());
    raw.erase(0, read->bodyStart);
    response->body = std::move(raw);
    return response;
}

NetResult<BufferedResponse> SentRequest::receiveBuffered(ResponseBuffer room, BodyObserver *observer) {
    if (!m_connection)
        return std::unexpected(NetError::IoError);
    const std::unique_ptr<Connection> owned = std::move(m_connection); // closed on every way out
    BufferedResponse out;
    out.buffer = std::move(room);
    out.buffer.clear();
    auto read = readToEnd(*owned, m_timeouts, m_deadline, m_cancel, out.buffer, observer);
    if (!read)
        return std::unexpected(read.error());
    const std::string_view raw = out.buffer.view();
    if (read->chunks) {
        std::optional<uint64_t> contentLength;
        bool chunked = false;
        auto head = parseHead(raw.substr(0, read->bodyStart - 4), contentLength, chunked);
        if (!head)
            return std::unexpected(head.error());
        out.head = std::move(*head);
        out.bodyStart = read->bodyStart;
        out.bodySize = read->chunks->decodedEnd() - read->bodyStart;
        return out;
    }
    auto located = locateBody(raw);
    if (!located)
        return std::unexpected(located.error());
    if (located->chunked) // the read saw no chunked framing where the head declares one
        return std::unexpected(NetError::HttpMalformed);
    out.head = std::move(located->head);
    out.bodyStart = located->start;
    out.bodySize = located->length;
    return out;
}

namespace {

NetResult<HttpResponse> exchange(const core::Endpoint &endpoint, std::string_view requestText, bool carriesSecret,
                                 const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto sent = SentRequest::send(endpoint, requestText, carriesSecret, timeouts, cancel);
    if (!sent)
        return std::unexpected(sent.error());
    return sent->receive();
}

} // namespace

std::string hostHeaderValue(const core::Endpoint &endpoint) {
    std::string host = endpoint.host;
    if (host.find(':') != std::string::npos && !host.starts_with('['))
        host = "[" + host + "]"; // an IPv6 literal
    if (endpoint.port != (endpoint.tls ? 443 : 80))
        host += ":" + std::to_string(endpoint.port);
    return host;
}

std::string_view methodName(HttpMethod method) { return method == HttpMethod::Delete ? "DELETE" : "POST"; }

NetResult<std::string> buildGetRequest(std::string_view host, const GetRequest &request) {
    if (!safeHeaderValue(host) || !safeHeaderValue(request.target) ||
        (request.bearer && !safeHeaderValue(*request.bearer)) || (request.handle && !safeHeaderValue(*request.handle)))
        return std::unexpected(NetError::InvalidHeaderValue);
    std::string text;
    text.reserve(128 + request.target.size() + host.size());
    text.append("GET ").append(request.target).append(" HTTP/1.1\r\n");
    text.append("Host: ").append(host).append("\r\n");
    text.append("Accept: application/json\r\n");
    // Bodies are read as they are sent: no content coding, please.
    text.append("Accept-Encoding: identity\r\n");
    text.append("Connection: close\r\n");
    if (request.bearer)
        text.append("Authorization: Bearer ").append(*request.bearer).append("\r\n");
    if (request.handle)
        text.append("electric-handle: ").append(*request.handle).append("\r\n");
    text.append("\r\n");
    return text;
}

NetResult<std::string> buildJsonRequest(std::string_view host, const JsonRequest &request) {
    if (!safeHeaderValue(host) || !safeHeaderValue(request.path) ||
        (request.bearer && !safeHeaderValue(*request.bearer)))
        return std::unexpected(NetError::InvalidHeaderValue);
    std::string text;
    text.reserve(192 + request.path.size() + host.size() + request.body.size());
    text.append(methodName(request.method)).append(" ").append(request.path).append(" HTTP/1.1\r\n");
    text.append("Host: ").append(host).append("\r\n");
    text.append("Accept: application/json\r\n");
    text.append("Content-Type: application/json\r\n");
    text.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n");
    text.append("Connection: close\r\n");
    if (request.bearer)
        text.append("Authorization: Bearer ").append(*request.bearer).append("\r\n");
    text.append("\r\n");
    text.append(request.body);
    return text;
}

NetResult<std::string> decodeChunked(std::string_view bytes) {
    std::string out;
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t lineEnd = bytes.find("\r\n", position);
        if (lineEnd == std::string_view::npos)
            return std::unexpected(NetError::Truncated);
        const auto parsed = chunkSize(bytes.substr(position, lineEnd - position));
        if (!parsed)
            return std::unexpected(parsed.error());
        const uint64_t size = *parsed;
        position = lineEnd + 2;
        if (size == 0)
            return out; // trailers, if any, are ignored
        const size_t remaining = bytes.size() - position;
        if (remaining < 2 || size > remaining - 2)
            return std::unexpected(NetError::Truncated);
        if (out.size() + size > maxHttpBodyBytes)
            return std::unexpected(NetError::Overflow);
        try {
            out.append(bytes.substr(position, size));
        } catch (const std::bad_alloc &) {
            return std::unexpected(NetError::OutOfMemory);
        }
        position += size;
        if (bytes.substr(position, 2) != "\r\n")
            return std::unexpected(NetError::Truncated);
        position += 2;
    }
    return out; // ended at a chunk boundary without the last chunk
}

namespace {

NetResult<HttpResponse> parseHead(std::string_view head, std::optional<uint64_t> &contentLength, bool &chunked) {
    HttpResponse response;
    bool firstLine = true;
    try {
        while (true) {
            const size_t lineEnd = head.find("\r\n");
            std::string_view line = head.substr(0, lineEnd);
            if (firstLine) {
                firstLine = false;
                const size_t space = line.find(' ');
                if (space == std::string_view::npos)
                    return std::unexpected(NetError::HttpMalformed);
                std::string_view code = line.substr(space + 1);
                code = code.substr(0, code.find(' '));
                if (!parseDecimal(code, response.status))
                    return std::unexpected(NetError::HttpMalformed);
            } else if (!line.empty()) {
                const size_t colon = line.find(':');
                if (colon == std::string_view::npos)
                    return std::unexpected(NetError::HttpMalformed);
                std::string_view name = trimBlanks(line.substr(0, colon));
                std::string_view value = trimBlanks(line.substr(colon + 1));
                if (!safeHeaderValue(name) || !safeHeaderValue(value))
                    return std::unexpected(NetError::HttpMalformed);
                if (equalsIgnoringCase(name, "content-length")) {
                    uint64_t length = 0;
                    if (!parseDecimal(value, length))
                        return std::unexpected(NetError::HttpMalformed);
                    contentLength = length;
                } else if (equalsIgnoringCase(name, "transfer-encoding") && equalsIgnoringCase(value, "chunked")) {
                    chunked = true;
                }
                response.headers.emplace_back(std::string(name), std::string(value));
            }
            if (lineEnd == std::string_view::npos)
                break;
            head.remove_prefix(lineEnd + 2);
        }
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
    return response;
}

void takeBody(HttpResponse &response, std::string_view raw, size_t start, size_t length, std::string *owned) {
    if (!owned) {
        response.body.assign(raw.substr(start, length));
        return;
    }
    owned->erase(0, start);
    owned->resize(length);
    response.body = std::move(*owned);
}

} // namespace

NetResult<LocatedBody> locateBody(std::string_view raw) {
    size_t headStart = 0;
    size_t headEnd = raw.find("\r\n\r\n");
    while (headEnd != std::string_view::npos && isInterimHead(raw.substr(headStart, headEnd - headStart))) {
        headStart = headEnd + 4;
        if (headStart > maxHttpHeadBytes)
            return std::unexpected(NetError::HttpMalformed);
        headEnd = raw.find("\r\n\r\n", headStart);
    }
    if (headEnd == std::string_view::npos)
        return std::unexpected(NetError::HttpMalformed);
    const size_t rest = raw.size() - (headEnd + 4);
    std::optional<uint64_t> contentLength;
    bool chunked = false;
    auto parsed = parseHead(raw.substr(headStart, headEnd - headStart), contentLength, chunked);
    if (!parsed)
        return std::unexpected(parsed.error());
    LocatedBody located{std::move(*parsed), headEnd + 4, rest, chunked};
    if (chunked)
        return located;
    if (contentLength) {
        if (*contentLength > maxHttpBodyBytes)
            return std::unexpected(NetError::BodyTooLarge);
        if (rest < *contentLength)
            return std::unexpected(NetError::ShortRead);
        located.length = static_cast<size_t>(*contentLength);
    } else if (rest > maxHttpBodyBytes) {
        return std::unexpected(NetError::BodyTooLarge);
    }
    return located;
}

namespace {

// Parses a complete response text; with `owned` (the same text), the body is
// cut out of it in place instead of being copied.
NetResult<HttpResponse> parseResponse(std::string_view raw, std::string *owned) {
    auto located = locateBody(raw);
    if (!located)
        return std::unexpected(located.error());
    HttpResponse &response = located->head;
    try {
        if (located->chunked) {
            const std::string_view rest = raw.substr(located->start);
            auto decoded = decodeChunked(rest);
            if (!decoded)
                return std::unexpected(decoded.error() == NetError::OutOfMemory ? NetError::OutOfMemory
                                       : decoded.error() == NetError::Overflow && rest.size() > maxHttpBodyBytes
                                           ? NetError::BodyTooLarge
                                           : NetError::HttpMalformed);
            response.body = std::move(*decoded);
        } else {
            takeBody(response, raw, located->start, located->length, owned);
        }
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
    return std::move(response);
}

} // namespace

NetResult<HttpResponse> readResponse(std::string_view raw) { return parseResponse(raw, nullptr); }

NetResult<HttpResponse> readOwnedResponse(std::string &&raw) { return parseResponse(raw, &raw); }

std::optional<std::string_view> findHeader(const HttpResponse &response, std::string_view name) {
    for (const auto &[headerName, value] : response.headers)
        if (equalsIgnoringCase(headerName, name))
            return std::string_view(value);
    return std::nullopt;
}

NetResult<HttpResponse> httpGet(const core::Endpoint &endpoint, const GetRequest &request,
                                const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto sent = sendGet(endpoint, request, timeouts, cancel);
    if (!sent)
        return std::unexpected(sent.error());
    return sent->receive();
}

NetResult<SentRequest> sendGet(const core::Endpoint &endpoint, const GetRequest &request,
                               const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto text = buildGetRequest(hostHeaderValue(endpoint), request);
    if (!text)
        return std::unexpected(text.error());
    return SentRequest::send(endpoint, *text, request.bearer.has_value(), timeouts, cancel);
}

NetResult<HttpResponse> writeRequest(const core::Endpoint &endpoint, const JsonRequest &request,
                                     const ConnectionTimeouts &timeouts, CancelToken *cancel) {
    auto text = buildJsonRequest(hostHeaderValue(endpoint), request);
    if (!text)
        return std::unexpected(text.error());
    return exchange(endpoint, *text, request.bearer.has_value(), timeouts, cancel);
}

} // namespace quenlark::transport
