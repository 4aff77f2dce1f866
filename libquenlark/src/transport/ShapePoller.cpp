#include "transport/ShapePoller.h"

#include "base/Warning.h"
#include "shape/ShapeMessages.h"
#include "transport/CancelToken.h"
#include "transport/DecimalText.h"
#include "transport/UriEncoding.h"

#include <new>
#include <thread>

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

    while (!stopped()) {
        auto outcome = poll();
        if (outcome) {
            m_live = !outcome->refetched;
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
        default: backOff();
        }
    }
}

void ShapePoller::backOff() {
    for (int i = 0; i < 10 && !stopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool ShapePoller::resetCursor() {
    m_handle.reset();
    m_offset = "-1";
    m_live = false;
    return m_cursors.clear(m_config.streamKey);
}

NetResult<ShapePoller::PollOutcome> ShapePoller::poll() {
    std::string target;
    try {
        target = buildShapeUrl(m_config.shape, m_config.where, m_offset, m_handle, m_live);
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
    GetRequest request{target, std::string_view(m_bearer), std::nullopt};
    if (m_handle)
        request.handle = *m_handle;
    const auto &t = m_config.timeouts;
    ConnectionTimeouts timeouts{t.connectTimeoutMs, m_live ? t.liveIoTimeoutMs : t.catchUpIoTimeoutMs};
    auto response = httpGet(m_config.endpoint, request, timeouts, &m_cancel);
    if (!response)
        return std::unexpected(response.error());

    const uint16_t status = response->status;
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

    if (auto handle = findHeader(*response, "electric-handle")) {
        if (!m_handle || *m_handle != *handle)
            m_handle = std::string(*handle);
    } else if (!m_handle) {
        return std::unexpected(NetError::MissingElectricHeader);
    }
    auto offsetHeader = findHeader(*response, "electric-offset");
    if (!offsetHeader)
        return std::unexpected(NetError::MissingElectricHeader);
    const std::string newOffset(*offsetHeader);
    if (offsetRegressed(m_offset, newOffset))
        return std::unexpected(NetError::OffsetRegression);

    std::vector<shape::ShapeMessage> messages;
    if (!response->body.empty()) {
        auto parsed = shape::parseShapeMessages(response->body);
        if (!parsed)
            return std::unexpected(fromShapeError(parsed.error()));
        messages = std::move(*parsed);
    }

    PollOutcome outcome;
    const std::string &shapeName = m_config.shape;
    for (const shape::ShapeMessage &message : messages) {
        bool queued = true;
        switch (message.kind) {
        case shape::ShapeMessageKind::Insert:
        case shape::ShapeMessageKind::Update:
            if (!message.hasKey || !message.hasValue) {
                core::writeWarningLine("warning: shape row without key or value skipped for " + shapeName);
                continue;
            }
            queued = m_sink.upsert(shapeName, shape::primaryKeyOf(message.key), message.rowText);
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
            queued = m_sink.cursor(shapeName, m_handle.value_or(std::string()), newOffset);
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

    m_offset = newOffset;
    if (!m_cursors.save(m_config.streamKey, m_handle, m_offset))
        return std::unexpected(NetError::IoError);
    return outcome;
}

} // namespace quenlark::transport
