#include "transport/ShapePoller.h"

#include "base/JsonString.h"
#include "base/Warning.h"
#include "obs/Registry.h"
#include "shape/ShapeMessages.h"
#include "transport/CancelToken.h"
#include "transport/DecimalText.h"
#include "transport/UriEncoding.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <utility>

namespace quenlark::transport {

namespace {

NetError fromShapeError(shape::ShapeError error) {
    switch (error) {
    case shape::ShapeError::OutOfMemory: return NetError::OutOfMemory;
    case shape::ShapeError::UnknownOperation: return NetError::UnknownOperation;
    case shape::ShapeError::JsonMalformed: break;
    }
    return NetError::JsonMalformed;
}

} // namespace

std::string buildShapeUrl(std::string_view shape, std::string_view where, std::string_view offset,
                          const std::optional<std::string> &handle, bool live) {
    std::string url = "/v1/shape?table=";
    appendPercentEncoded(url, shape);
    url += "&where=";
    appendPercentEncoded(url, where);
    url += "&offset=";
    appendPercentEncoded(url, offset);
    if (handle) {
        url += "&handle=";
        appendPercentEncoded(url, *handle);
    }
    if (live)
        url += "&live=true";
    return url;
}

std::optional<std::pair<uint64_t, uint64_t>> parseOffset(std::string_view offset) {
    const size_t underscore = offset.find('_');
    if (underscore == std::string_view::npos)
        return std::nullopt;
    uint64_t first = 0, second = 0;
    if (!parseDecimal(offset.substr(0, underscore), first) || !parseDecimal(offset.substr(underscore + 1), second))
        return std::nullopt;
    return std::make_pair(first, second);
}

bool offsetRegressed(std::string_view held, std::string_view next) {
    if (held == "-1")
        return false;
    auto a = parseOffset(held);
    auto b = parseOffset(next);
    return a && b && *b < *a;
}

ShapePoller::ShapePoller(PollerConfig config, BearerHook bearer, ShapeSink sink, CursorStore &cursors,
                         const std::atomic<bool> &stop, CancelToken &cancel)
    : m_config(std::move(config)), m_fetchBearer(std::move(bearer)), m_sink(std::move(sink)), m_cursors(cursors),
      m_stop(stop), m_cancel(cancel) {}

void ShapePoller::run() {
    auto bearer = m_fetchBearer();
    if (!bearer) {
        m_sink.authExpired();
        return;
    }
    m_bearer = std::move(*bearer);
    if (auto stored = m_cursors.load(m_config.streamKey)) {
        m_handle = std::move(stored->handle);
        m_offset = std::move(stored->offset);
    }
    m_live = false;

    uint32_t failures = 0; // in a row
    std::minstd_rand jitter(std::random_device{}());
    while (!stopped()) {
        auto outcome = poll();
        if (outcome) {
            m_live = !outcome->refetched;
            failures = 0;
            // When the consumer says when rows are stored, poll() has sent
            // the next request already. Its answer is read once the rows
            // queued before this response are stored, and parsed while this
            // one's are: the session finds the next rows queued when its pass
            // ends, and a catch-up holds at most two response bodies besides
            // the cache (the one being stored and the next).
            if (m_sink.waitsForStoredRows())
                m_bodies->waitUntilAtMost(1, m_stop);
            continue;
        }
        switch (outcome.error()) {
        case NetError::Unauthorized: {
            auto fresh = m_fetchBearer();
            // The same bearer again would be refused again: stop instead of looping.
            if (!fresh || *fresh == m_bearer) {
                m_sink.authExpired();
                return;
            }
            m_bearer = std::move(*fresh);
            continue;
        }
        case NetError::InsecureCredentials:
        case NetError::InvalidHeaderValue:
            // A bearer that may not or cannot be sent counts as no bearer.
            m_sink.authExpired();
            return;
        default: {
            ++failures;
            const uint32_t delayMs = shapeRetryDelayMs(failures, std::uniform_real_distribution<double>()(jitter));
            reportRetry(outcome.error(), failures, delayMs);
            backOff(delayMs);
        }
        }
    }
}

uint32_t shapeRetryDelayMs(uint32_t failures, double jitter) {
    uint64_t delay = shapeRetryFirstDelayMs;
    for (uint32_t i = 1; i < failures && delay < shapeRetryLongestDelayMs; ++i)
        delay *= 2;
    delay = std::min<uint64_t>(delay, shapeRetryLongestDelayMs);
    // Between half and all of it, so pollers that failed together spread out.
    const double unit = std::clamp(jitter, 0.0, 1.0);
    return static_cast<uint32_t>(delay / 2 + static_cast<uint64_t>(unit * static_cast<double>(delay / 2)));
}

void ShapePoller::reportRetry(NetError error, uint32_t failures, uint32_t delayMs) {
    if (failures < shapeRetryReportAfter)
        return;
    try {
        std::string fields = "{\"shape\":";
        core::appendJsonString(fields, m_config.shape);
        fields += ",\"error\":";
        core::appendJsonString(fields, netErrorName(error));
        fields += ",\"failures\":" + std::to_string(failures) + ",\"retry_ms\":" + std::to_string(delayMs) + "}";
        obs::Registry::instance().record(3, "quenlark", "shape.retry", std::nullopt, fields);
        // One line when the trouble starts, then one each time the wait reaches its longest.
        if (failures == shapeRetryReportAfter || delayMs >= shapeRetryLongestDelayMs / 2)
            core::writeWarningLine("warning: shape " + m_config.shape + " keeps failing (" +
                                   std::string(netErrorName(error)) + ", " + std::to_string(failures) +
                                   " times in a row); retrying in " + std::to_string((delayMs + 999) / 1000) + " s");
    } catch (const std::bad_alloc &) {
    }
}

void ShapePoller::backOff(uint32_t delayMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (!stopped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool ShapePoller::resetCursor() {
    m_handle.reset();
    m_offset = "-1";
    m_live = false;
    return m_cursors.clear(m_config.streamKey);
}

std::shared_ptr<ShapePoller::BodiesInUse::Body> ShapePoller::BodiesInUse::adopt(ResponseBuffer &&buffer, bool reuse) {
    auto *body = new Body{std::move(buffer), {}};
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    // Should the control block fail, the deleter has already let the body go.
    return std::shared_ptr<Body>(body,
                                 [self = shared_from_this(), reuse](Body *freed) { self->released(freed, reuse); });
}

void ShapePoller::BodiesInUse::released(Body *body, bool reuse) {
    {
        std::lock_guard lock(m_mutex);
        if (reuse && m_spare.capacity() < body->buffer.capacity()) {
            body->buffer.clear();
            std::swap(m_spare, body->buffer);
        }
        --m_count;
    }
    delete body; // with the smaller spare it was swapped with, if any
    m_released.notify_all();
}

ResponseBuffer ShapePoller::BodiesInUse::takeSpare() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_spare, ResponseBuffer());
}

size_t ShapePoller::BodiesInUse::count() {
    std::lock_guard lock(m_mutex);
    return m_count;
}

void ShapePoller::BodiesInUse::waitUntilAtMost(size_t count, const std::atomic<bool> &stop) {
    std::unique_lock lock(m_mutex);
    while (m_count > count && !stop.load(std::memory_order_acquire))
        m_released.wait_for(lock, std::chrono::milliseconds(50));
}

NetResult<SentRequest> ShapePoller::sendRequest() { return sendRequest(m_offset, m_handle, m_live); }

NetResult<SentRequest> ShapePoller::sendRequest(std::string_view offset, const std::optional<std::string> &handle,
                                                bool live) {
    std::string target;
    try {
        target = buildShapeUrl(m_config.shape, m_config.where, offset, handle, live);
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
    GetRequest request{target, std::string_view(m_bearer), std::nullopt};
    if (handle)
        request.handle = *handle;
    const auto &t = m_config.timeouts;
    ConnectionTimeouts timeouts{t.connectTimeoutMs, live ? t.liveIoTimeoutMs : t.catchUpIoTimeoutMs,
                                live ? t.liveTotalMs : t.catchUpTotalMs};
    return sendGet(m_config.endpoint, request, timeouts, &m_cancel);
}

NetResult<ShapePoller::PollOutcome> ShapePoller::poll() {
    std::optional<SentRequest> sent = std::exchange(m_next, std::nullopt);
    if (!sent) {
        auto fresh = sendRequest();
        if (!fresh)
            return std::unexpected(fresh.error());
        sent = std::move(*fresh);
    }
    // A catch-up's first request is out: the thread starts while the service prepares the answer.
    if (!m_live && !m_parseThread && m_config.parseAlongFromBytes != 0) {
        try {
            m_parseThread = std::make_unique<BodyParseThread>(m_config.parseAlongFromBytes);
            if (!m_parseThread->start())
                m_parseThread.reset(); // bodies are parsed once whole instead
        } catch (const std::bad_alloc &) {
        }
    }
    // A large body is parsed as it arrives; its messages are taken below, once
    // the response is read and parsed whole.
    shape::ShapeBodyParser parser;
    std::optional<BodyParseThread::Follow> follow;
    if (m_parseThread)
        follow.emplace(*m_parseThread, parser);
    auto received = sent->receiveBuffered(m_bodies->takeSpare(), follow ? &*follow : nullptr);
    sent.reset();
    if (!received)
        return std::unexpected(received.error());
    const HttpResponse &response = received->head;

    const uint16_t status = response.status;
    if (status == 401)
        return std::unexpected(NetError::Unauthorized);
    if (status == 403)
        return std::unexpected(NetError::Forbidden);
    if (status == 409) {
        // The service dropped our handle: start the shape again from the beginning.
        if (!m_sink.mustRefetch(m_config.shape) || !resetCursor())
            return std::unexpected(NetError::IoError);
        return PollOutcome{0, true};
    }
    if (status != 200 && status != 204)
        return std::unexpected(NetError::BadStatus);

    // The handle and offset of a response are kept only once all of it was
    // taken: a refused response changes neither.
    std::optional<std::string> responseHandle = m_handle;
    if (auto handle = findHeader(response, "electric-handle")) {
        responseHandle = std::string(*handle);
    } else if (!m_handle) {
        return std::unexpected(NetError::MissingElectricHeader);
    }
    auto offsetHeader = findHeader(response, "electric-offset");
    if (!offsetHeader)
        return std::unexpected(NetError::MissingElectricHeader);
    const std::string newOffset(*offsetHeader);
    if (offsetRegressed(m_offset, newOffset))
        return std::unexpected(NetError::OffsetRegression);

    // The rows' texts stay where the parser wrote them, in the body, which the
    // queued rows share: it is freed once the apply pass has stored the last.
    std::shared_ptr<BodiesInUse::Body> body;
    std::vector<shape::ShapeMessage> messages;
    const bool upToDate = findHeader(response, "electric-up-to-date").has_value();
    if (received->bodySize != 0) {
        const std::span<char> text = received->body();
        // Until the catch-up is done the next responses are about as large:
        // one of them is read into this body's memory once its rows are stored.
        try {
            body = m_bodies->adopt(std::move(received->buffer), !upToDate);
        } catch (const std::bad_alloc &) {
            return std::unexpected(NetError::OutOfMemory);
        }
        auto parsed = parser.finish(text.data(), text.size(), body->repaired);
        if (!parsed)
            return std::unexpected(fromShapeError(parsed.error()));
        messages = std::move(*parsed);
    }

    PollOutcome outcome;
    const std::string &shapeName = m_config.shape;
    // The response's messages are queued together, once all are built (or
    // those built before a failure, when it returns early).
    struct Batch {
        ShapeSink &sink;
        Batch(ShapeSink &s, size_t expected) : sink(s) { sink.beginBatch(expected); }
        ~Batch() { sink.endBatch(); }
    } batch(m_sink, messages.size());
    for (shape::ShapeMessage &message : messages) {
        bool queued = true;
        switch (message.kind) {
        case shape::ShapeMessageKind::Insert:
        case shape::ShapeMessageKind::Update:
            if (!message.hasKey || !message.hasValue) {
                core::writeWarningLine("warning: shape row without key or value skipped for " + shapeName);
                continue;
            }
            queued = m_sink.upsert(shapeName, shape::primaryKeyOf(message.key), RowText(body, message.rowText));
            ++outcome.rows;
            break;
        case shape::ShapeMessageKind::Delete:
            if (!message.hasKey) {
                core::writeWarningLine("warning: shape row without key skipped for " + shapeName);
                continue;
            }
            queued = m_sink.remove(shapeName, shape::primaryKeyOf(message.key));
            ++outcome.rows;
            break;
        case shape::ShapeMessageKind::UpToDate:
        case shape::ShapeMessageKind::SnapshotEnd:
            queued = m_sink.cursor(shapeName, responseHandle.value_or(std::string()), newOffset);
            break;
        case shape::ShapeMessageKind::MustRefetch:
            if (!m_sink.mustRefetch(shapeName) || !resetCursor())
                return std::unexpected(NetError::IoError);
            outcome.refetched = true;
            return outcome; // the rest of the response belongs to the dropped handle
        }
        if (!queued)
            return std::unexpected(NetError::IoError);
    }
    m_sink.endBatch();

    m_handle = std::move(responseHandle);
    m_offset = newOffset;
    if (!m_cursors.save(m_config.streamKey, m_handle, m_offset))
        return std::unexpected(NetError::IoError);
    // A consumer that says when rows are stored gets the next request sent
    // now, for the cursor this response led to (a live request, as run()
    // makes after a response), so the service prepares its answer while the
    // rows before this response are stored. One that cannot be sent now is
    // made again by the next poll, which reports what fails.
    if (m_sink.waitsForStoredRows()) {
        if (auto sentNext = sendRequest(m_offset, m_handle, true))
            m_next = std::move(*sentNext);
    }
    // The catch-up is over: a live poller holds no thread but its own.
    if (upToDate)
        m_parseThread.reset();
    messages = {};
    body.reset(); // what is left of it belongs to the queued rows
    m_sink.waitForRoom();
    return outcome;
}

} // namespace quenlark::transport
