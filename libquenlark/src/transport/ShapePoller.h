// One shape subscription's poller: follows the shape protocol over HTTP (a
// catch-up from offset -1, then live requests held by the service until
// something changes) and queues every row, cursor and must-refetch through
// its ShapeSink. Runs on its own thread; never touches the session.
//
// Thread: the poller's own, except stop (the stop flag and the CancelToken),
// which unsubscribe and shutdown use from other threads.
#pragma once

#include "base/Endpoint.h"
#include "transport/BodyParseThread.h"
#include "transport/Connection.h"
#include "transport/HttpClient.h"
#include "transport/NetError.h"
#include "transport/NetTransportFactory.h"
#include "transport/ResponseBuffer.h"
#include "transport/ShapeSink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::transport {

class CancelToken;

// Where a poller resumes from, kept by stream key.
struct StoredCursor {
    std::optional<std::string> handle;
    std::string offset;
};

class CursorStore {
public:
    virtual ~CursorStore() = default;
    virtual std::optional<StoredCursor> load(std::string_view key) = 0;
    virtual bool save(std::string_view key, const std::optional<std::string> &handle, std::string_view offset) = 0;
    virtual bool clear(std::string_view key) = 0;
};

// The network transport's store: remembers nothing, so every poller starts
// from the beginning of its shape.
class NullCursorStore final : public CursorStore {
public:
    std::optional<StoredCursor> load(std::string_view) override { return std::nullopt; }
    bool save(std::string_view, const std::optional<std::string> &, std::string_view) override { return true; }
    bool clear(std::string_view) override { return true; }
};

struct PollerTimeouts {
    uint32_t connectTimeoutMs = 10000;
    uint32_t catchUpIoTimeoutMs = 30000;
    // A live request is held by the service (about 20 s); this is that hold plus a margin.
    uint32_t liveIoTimeoutMs = 60000;
    // Whole requests, however the bytes trickle in: a catch-up may carry a
    // large body; a live request is the hold plus a generous margin.
    uint32_t catchUpTotalMs = 300000;
    uint32_t liveTotalMs = 120000;
};

// A shape that keeps failing waits longer each time: from the first delay,
// doubled per failure in a row up to the longest, and then a random part of
// it (`jitter` in [0, 1] picks between half and all of it).
inline constexpr uint32_t shapeRetryFirstDelayMs = 500;
inline constexpr uint32_t shapeRetryLongestDelayMs = 30000;
// From this many failures in a row, each retry is an observability event
// ("shape.retry", level warning) and a warning line.
inline constexpr uint32_t shapeRetryReportAfter = 3;
uint32_t shapeRetryDelayMs(uint32_t failures, double jitter);
// A status that asking again will not change (400, 404, ...): after this many
// in a row the shape is reported failed and no longer asked for.
inline constexpr uint32_t shapePermanentFailuresBeforeGivingUp = 3;
bool isPermanentShapeStatus(uint16_t status);
// A service that starts the shape over (409, must-refetch, an offset it no
// longer has) is asked again at once this many times in a row; after that each
// next request waits as after that many failures less one, until a response
// applies rows or reaches up to date.
inline constexpr uint32_t shapeResetsBeforeBackOff = 2;
// Redirects (307, 308) followed for one request; one more is a refusal.
inline constexpr uint32_t shapeRedirectsFollowed = 3;
// The wait a "retry-after" value asks for, in ms: delay-seconds, or an HTTP
// date (RFC 9110 10.2.3) less `now` (0 once it has passed); none when it is
// neither. An hour at most.
std::optional<uint32_t> retryAfterMs(std::string_view value,
                                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// An HTTP date in any of its three forms (RFC 9110 5.6.7: IMF-fixdate, the
// obsolete RFC 850 and asctime forms) as seconds since 1970; none when it is not one.
std::optional<int64_t> parseHttpDate(std::string_view text);
// Where a 307 or 308 answer's Location sends the request, when it may follow:
// the same scheme (never from https to http) and the same host, loopback
// names counting as one host (the bearer goes along, so another host never
// gets it); a path on the same endpoint ("/…") or an absolute http(s) URL.
struct ShapeRedirect {
    core::Endpoint endpoint;
    std::string target; // path and query
};
std::optional<ShapeRedirect> followableRedirect(const core::Endpoint &from, std::string_view location);
// The service's message of a refused request: the "message" member of a JSON
// body, else the body's first line (both cut to 200 bytes).
std::string serviceMessage(std::string_view body);

struct PollerConfig {
    std::string shape; // also the `table` query value
    std::string where; // the subscription's params text, passed through unparsed
    std::string streamKey;
    core::Endpoint endpoint;
    PollerTimeouts timeouts;
    // While a catch-up lasts, bodies of at least this many bytes are parsed on
    // a thread of their own as they arrive (see BodyParseThread); 0: none.
    size_t parseAlongFromBytes = 256 * 1024;
};

// What a request carries besides its cursor, to stay clear of answers that
// HTTP caches between us and the service keep: the "electric-cursor" of the
// last live answer (live requests), and after a must-refetch the handle that
// was dropped and a random cache buster (until the shape is up to date again).
struct ShapeUrlExtras {
    std::optional<std::string> cursor;
    std::optional<std::string> expiredHandle;
    std::optional<std::string> cacheBuster;
};

// "/v1/shape?table=…&where=…&offset=…[&handle=…][&live=true][&cursor=…]
// [&expired_handle=…][&cache-buster=…]", values percent-encoded.
std::string buildShapeUrl(std::string_view shape, std::string_view where, std::string_view offset,
                          const std::optional<std::string> &handle, bool live, const ShapeUrlExtras &extras = {});
// A non-zero number naming the shape log a handle stands for.
uint64_t logOf(std::string_view handle);
// An offset "<u64>_<u64>", else nothing.
std::optional<std::pair<uint64_t, uint64_t>> parseOffset(std::string_view offset);
// True when both read as pairs and `next` is before `held`; never while `held` is "-1".
bool offsetRegressed(std::string_view held, std::string_view next);

class ShapePoller {
public:
    struct PollOutcome {
        size_t rows = 0;        // row messages applied
        bool refetched = false; // ended at a must-refetch (the cursor is reset)
        bool upToDate = false;  // the response brought the shape up to date
    };

    ShapePoller(PollerConfig config, BearerHook bearer, ShapeSink sink, CursorStore &cursors,
                const std::atomic<bool> &stop, CancelToken &cancel);

    // The thread body: runs until the stop flag is set or credentials are gone.
    void run();

    // One request/response cycle (exposed for tests). `bearer` must be set first.
    // Reads the response of the request run() sent ahead, if any.
    NetResult<PollOutcome> poll();
    void setBearer(std::string bearer) { m_bearer = std::move(bearer); }
    void setLive(bool live) { m_live = live; }
    // What a back-off does instead of sleeping `delayMs` (tests count the
    // waits on a clock of their own); unset, it sleeps until then or the stop.
    void setPause(std::function<void(uint32_t delayMs)> pause) { m_pause = std::move(pause); }
    // How many times in a row the service has started the shape over.
    uint32_t resets() const { return m_resets; }

    const std::optional<std::string> &handle() const { return m_handle; }
    const std::string &offset() const { return m_offset; }
    bool live() const { return m_live; }
    const ShapeUrlExtras &extras() const { return m_extras; }
    // The status and service message of the last refused response (BadStatus, Forbidden).
    uint16_t lastStatus() const { return m_lastStatus; }
    const std::string &lastMessage() const { return m_lastMessage; }
    // How long the last refused response asked to wait (retry-after), 0 when it did not.
    uint32_t lastRetryAfterMs() const { return m_lastRetryAfterMs; }

    // Response bodies whose rows are still queued or being stored: each body
    // made by adopt() counts until the last of its rows lets it go. A body
    // adopted with `reuse` (more of the catch-up follows) leaves its memory
    // behind when it goes, for takeSpare(): the response after next is read
    // into pages already in use instead of fresh ones (fresh pages cost a
    // fault each, and giving them back a TLB flush on every processor running
    // a thread of this process). At most one is kept; any other body's
    // memory goes back to the system (see ResponseBuffer).
    class BodiesInUse : public std::enable_shared_from_this<BodiesInUse> {
    public:
        // What one response's rows point into: the memory it was read into
        // and, when its text needed the UTF-8 repair, the repaired copy.
        struct Body {
            ResponseBuffer buffer;
            std::string repaired;
        };
        std::shared_ptr<Body> adopt(ResponseBuffer &&buffer, bool reuse);
        // Waits until at most `count` bodies are left or `stop` is set (looked at every 50 ms).
        void waitUntilAtMost(size_t count, const std::atomic<bool> &stop);
        size_t count();
        // The memory a released body left (empty, its room kept), or an empty buffer.
        ResponseBuffer takeSpare();

    private:
        void released(Body *body, bool reuse);

        std::mutex m_mutex;
        std::condition_variable m_released;
        size_t m_count = 0;     // guarded by m_mutex
        ResponseBuffer m_spare; // guarded by m_mutex
    };

private:
    // Opens a connection and sends the request for the cursor held now. A
    // request the same as the last one sent waits a back-off first (an answer
    // a cache keeps would otherwise be asked for again and again), unless
    // `early`: then it is not sent (nullopt) and the next poll sends it.
    NetResult<std::optional<SentRequest>> sendRequest(bool early);
    // The time-outs of a request made now (catch-up or live).
    ConnectionTimeouts requestTimeouts() const;
    // Starts the shape again: `newHandle` (from the must-refetch) is asked for
    // from the beginning, past any cached answer of the dropped one.
    bool resetCursor(std::optional<std::string> newHandle);
    // Sleeps `delayMs` in 50 ms steps, returning early once stopped.
    void backOff(uint32_t delayMs);
    void reportRetry(NetError error, uint32_t failures, uint32_t delayMs);
    void reportResets(uint32_t delayMs);
    // The service started the shape over (`status`: 409, 400 or 200 for a
    // must-refetch message): queues the must-refetch with the resets in a row
    // and asks for the shape from the beginning (`newHandle`: see resetCursor).
    bool startOver(uint16_t status, std::optional<std::string> newHandle);
    bool stopped() const { return m_stop.load(std::memory_order_acquire); }

    PollerConfig m_config;
    BearerHook m_fetchBearer;
    ShapeSink m_sink;
    CursorStore &m_cursors;
    const std::atomic<bool> &m_stop;
    CancelToken &m_cancel;

    std::string m_bearer;
    const std::shared_ptr<BodiesInUse> m_bodies = std::make_shared<BodiesInUse>();
    // From the first request of a catch-up until its up-to-date response.
    std::unique_ptr<BodyParseThread> m_parseThread;
    // The next request, sent by poll() once a response is taken whole, while
    // the rows before it are stored; the next poll() reads its response.
    std::optional<SentRequest> m_next;
    std::optional<std::string> m_handle;
    std::string m_offset = "-1";
    bool m_live = false;
    ShapeUrlExtras m_extras;
    std::string m_lastTarget;       // of the last request sent
    bool m_pausedSinceLast = false; // a back-off since it was sent
    uint32_t m_repeats = 0;         // identical requests in a row
    uint16_t m_lastStatus = 0;
    std::string m_lastMessage;
    uint32_t m_lastRetryAfterMs = 0;
    uint32_t m_resets = 0;          // starts over in a row
    uint16_t m_lastResetStatus = 0; // of the last start over
    std::function<void(uint32_t)> m_pause;
};

} // namespace quenlark::transport
