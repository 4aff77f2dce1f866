#include "transport/ShapePoller.h"

#include "base/JsonMembers.h"
#include "base/JsonString.h"
#include "base/Utf8.h"
#include "base/Warning.h"
#include "obs/Registry.h"
#include "quenlark_core.h"
#include "shape/ShapeMessages.h"
#include "transport/CancelToken.h"
#include "transport/DecimalText.h"
#include "transport/UriEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <utility>

namespace quenlark::transport {

namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

static_assert(shapeResetsBeforeBackOff == QUENLARK_SHAPE_RESETS_BACKED_OFF);

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return lowerAscii(x) == lowerAscii(y); }) != text.end();
}

// Seconds since 1970 of a civil date (proleptic Gregorian, UTC).
int64_t unixSecondsOf(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    // Days from civil: March-based years put the leap day last.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// The words of an HTTP date, split at spaces, commas, dashes and colons.
std::vector<std::string_view> httpDateWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == ':') {
            if (i > start)
                words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

std::optional<unsigned> httpDateMonth(std::string_view name) {
    static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (unsigned i = 0; i < 12; ++i)
        if (name == months[i])
            return i + 1;
    return std::nullopt;
}

std::optional<unsigned> httpDateNumber(std::string_view digits, size_t minDigits, size_t maxDigits, unsigned most) {
    uint64_t value = 0;
    if (digits.size() < minDigits || digits.size() > maxDigits || !parseDecimal(digits, value) || value > most)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

bool isLoopbackHostName(std::string_view host) {
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    if (host == "::1" || equalsIgnoringAsciiCase(host, "localhost"))
        return true;
    // 127.0.0.0/8 written as four decimal parts.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    size_t start = 0;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (!httpDateNumber(host.substr(start, i - start), 1, 3, 255))
                return false;
            ++parts;
            start = i + 1;
        }
    }
    return parts == 4;
}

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
                          const std::optional<std::string> &handle, bool live, const ShapeUrlExtras &extras) {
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
    if (live && extras.cursor) {
        url += "&cursor=";
        appendPercentEncoded(url, *extras.cursor);
    }
    if (extras.expiredHandle) {
        url += "&expired_handle=";
        appendPercentEncoded(url, *extras.expiredHandle);
    }
    if (extras.cacheBuster) {
        url += "&cache-buster=";
        appendPercentEncoded(url, *extras.cacheBuster);
    }
    return url;
}

bool isPermanentShapeStatus(uint16_t status) {
    // A redirect that reaches here was not followed (see followableRedirect);
    // a 304 can only come from a cache in between, which may pass.
    if (status >= 300 && status < 400)
        return status != 304;
    // 401 and 403 have their own handling; 408, 409, 425 and 429 may pass.
    return status >= 400 && status < 500 && status != 401 && status != 403 && status != 408 && status != 409 &&
           status != 425 && status != 429;
}

std::optional<int64_t> parseHttpDate(std::string_view text) {
    const std::vector<std::string_view> words = httpDateWords(text);
    // IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850 "Sunday, 06-Nov-94
    // 08:49:37 GMT": day, month, year, time, zone. asctime "Sun Nov  6
    // 08:49:37 1994": month, day, time, year.
    if (words.size() != 8 && words.size() != 7)
        return std::nullopt;
    std::optional<unsigned> day, month, year, hour, minute, second;
    bool twoDigitYear = false;
    if (words.size() == 8) {
        if (words[7] != "GMT")
            return std::nullopt;
        day = httpDateNumber(words[1], 1, 2, 31);
        month = httpDateMonth(words[2]);
        twoDigitYear = words[3].size() == 2;
        year = httpDateNumber(words[3], 2, 4, 9999);
        hour = httpDateNumber(words[4], 2, 2, 23);
        minute = httpDateNumber(words[5], 2, 2, 59);
        second = httpDateNumber(words[6], 2, 2, 60);
    } else {
        month = httpDateMonth(words[1]);
        day = httpDateNumber(words[2], 1, 2, 31);
        hour = httpDateNumber(words[3], 2, 2, 23);
        minute = httpDateNumber(words[4], 2, 2, 59);
        second = httpDateNumber(words[5], 2, 2, 60);
        year = httpDateNumber(words[6], 4, 4, 9999);
    }
    if (!day || *day == 0 || !month || !year || !hour || !minute || !second)
        return std::nullopt;
    int64_t fullYear = *year;
    if (twoDigitYear) // 70-99 the last century, the rest this one (RFC 9110 5.6.7 reads far-ahead years as past)
        fullYear += fullYear < 70 ? 2000 : 1900;
    else if (words.size() == 8 && words[3].size() != 4)
        return std::nullopt;
    return unixSecondsOf(fullYear, *month, *day, *hour, *minute, std::min(*second, 59u));
}

std::optional<uint32_t> retryAfterMs(std::string_view value, std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    // An hour at most: a longer wait is the service's trouble, not a plan.
    constexpr int64_t longestMs = 3600 * 1000;
    uint64_t seconds = 0;
    if (parseDecimal(value, seconds))
        return static_cast<uint32_t>(std::min<uint64_t>(seconds, 3600) * 1000);
    const auto date = parseHttpDate(value);
    if (!date)
        return std::nullopt;
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const int64_t leftMs = *date > (INT64_MAX / 1000) ? longestMs : *date * 1000 - nowMs;
    return static_cast<uint32_t>(std::clamp<int64_t>(leftMs, 0, longestMs));
}

std::optional<ShapeRedirect> followableRedirect(const core::Endpoint &from, std::string_view location) {
    if (location.starts_with('/') && !location.starts_with("//"))
        return ShapeRedirect{from, std::string(location)};
    bool tls = false;
    if (location.starts_with("https://")) {
        tls = true;
        location.remove_prefix(8);
    } else if (location.starts_with("http://")) {
        location.remove_prefix(7);
    } else {
        return std::nullopt; // a relative path or another scheme
    }
    if (tls != from.tls)
        return std::nullopt; // never from https to http; nor up, which the bearer's checks were not made for
    const size_t pathStart = location.find_first_of("/?#");
    const std::string_view authority = location.substr(0, pathStart);
    std::string target(pathStart == std::string_view::npos ? std::string_view("/") : location.substr(pathStart));
    if (target.starts_with('?'))
        target.insert(0, "/");
    if (const size_t fragment = target.find('#'); fragment != std::string::npos)
        target.resize(fragment);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt; // credentials in the URL
    auto endpoint =
        core::parseEndpoint(std::string(tls ? "https://" : "http://") + std::string(authority), tls ? 443 : 80);
    if (!endpoint || endpoint->host.empty())
        return std::nullopt;
    const bool sameHost = equalsIgnoringAsciiCase(endpoint->host, from.host) ||
                          (isLoopbackHostName(endpoint->host) && isLoopbackHostName(from.host));
    if (!sameHost)
        return std::nullopt;
    return ShapeRedirect{std::move(*endpoint), std::move(target)};
}

std::string serviceMessage(std::string_view body) {
    constexpr size_t longest = 200;
    std::string message;
    try {
        const core::JsonMembers members = core::JsonMembers::parse(body);
        const core::JsonMembers::Member *member = members.find("message");
        if (!member)
            member = members.find("error");
        if (member && member->type == core::JsonMembers::Type::String) {
            message = member->text;
        } else {
            message = std::string(body.substr(0, body.find_first_of("\r\n")));
        }
        if (message.size() > longest)
            message.resize(longest);
        return core::repairedUtf8(message);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

uint64_t logOf(std::string_view handle) {
    const uint64_t h = std::hash<std::string_view>{}(handle);
    return h == 0 ? 1 : h; // 0 stands for no log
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

    uint32_t failures = 0;  // in a row
    uint32_t permanent = 0; // of them, refusals that asking again does not change
    std::minstd_rand jitter(std::random_device{}());
    while (!stopped()) {
        auto outcome = poll();
        if (outcome) {
            // Live requests only once the shape is up to date: before, the
            // service would hold a request that has more to catch up on.
            if (outcome->refetched) {
                m_live = false;
                // A service that starts the shape over at every request would
                // be asked again at once for ever: past the first few in a
                // row, each waits as a failure does.
                if (m_resets >= shapeResetsBeforeBackOff) {
                    const uint32_t delayMs = shapeRetryDelayMs(m_resets - shapeResetsBeforeBackOff + 1,
                                                               std::uniform_real_distribution<double>()(jitter));
                    reportResets(delayMs);
                    backOff(delayMs);
                }
                continue; // a start over is no success: failures in a row go on counting
            }
            if (outcome->upToDate)
                m_live = true;
            failures = 0;
            permanent = 0;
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
            if (outcome.error() == NetError::BadStatus && isPermanentShapeStatus(m_lastStatus)) {
                if (++permanent >= shapePermanentFailuresBeforeGivingUp) {
                    // The application hears of it; the session's next connect asks again.
                    core::writeWarningLine("warning: shape " + m_config.shape + " refused by the service (" +
                                           std::to_string(m_lastStatus) + " " + m_lastMessage +
                                           "); no more requests for it until the session reconnects");
                    m_sink.failed(m_config.shape, m_lastStatus, m_lastMessage);
                    while (!stopped())
                        backOff(1000);
                    return;
                }
            } else {
                permanent = 0;
            }
            uint32_t delayMs = shapeRetryDelayMs(failures, std::uniform_real_distribution<double>()(jitter));
            if (outcome.error() == NetError::BadStatus && (m_lastStatus == 429 || m_lastStatus == 503))
                delayMs = std::max(delayMs, m_lastRetryAfterMs);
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

void ShapePoller::reportResets(uint32_t delayMs) {
    try {
        std::string fields = "{\"shape\":";
        core::appendJsonString(fields, m_config.shape);
        fields += ",\"status\":" + std::to_string(m_lastResetStatus) + ",\"resets\":" + std::to_string(m_resets) +
                  ",\"retry_ms\":" + std::to_string(delayMs) + "}";
        obs::Registry::instance().record(3, "quenlark", "shape.reset", std::nullopt, fields);
        if (m_resets == shapeResetsBeforeBackOff || delayMs >= shapeRetryLongestDelayMs / 2)
            core::writeWarningLine("warning: shape " + m_config.shape + " keeps being started over by the service (" +
                                   std::to_string(m_lastResetStatus) + ", " + std::to_string(m_resets) +
                                   " times in a row); asking again in " + std::to_string((delayMs + 999) / 1000) +
                                   " s");
    } catch (const std::bad_alloc &) {
    }
}

bool ShapePoller::startOver(uint16_t status, std::optional<std::string> newHandle) {
    ++m_resets;
    m_lastResetStatus = status;
    return m_sink.mustRefetch(m_config.shape, m_resets) && resetCursor(std::move(newHandle));
}

void ShapePoller::backOff(uint32_t delayMs) {
    m_pausedSinceLast = true;
    if (m_pause) {
        m_pause(delayMs);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (!stopped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool ShapePoller::resetCursor(std::optional<std::string> newHandle) {
    // The first request of the new shape must not be answered from a cache:
    // it names the dropped handle and a random buster the old one never had.
    if (m_handle && newHandle && *newHandle == *m_handle)
        newHandle.reset(); // a must-refetch that names the dropped handle again
    m_extras.expiredHandle = m_handle;
    m_extras.cursor.reset();
    try {
        std::random_device random;
        std::string buster;
        for (int i = 0; i < 2; ++i) {
            char part[17];
            std::snprintf(part, sizeof part, "%08x", random());
            buster += part;
        }
        m_extras.cacheBuster = std::move(buster);
    } catch (...) {
        m_extras.cacheBuster = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    m_handle = std::move(newHandle);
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

ConnectionTimeouts ShapePoller::requestTimeouts() const {
    const auto &t = m_config.timeouts;
    return ConnectionTimeouts{t.connectTimeoutMs, m_live ? t.liveIoTimeoutMs : t.catchUpIoTimeoutMs,
                              m_live ? t.liveTotalMs : t.catchUpTotalMs};
}

NetResult<std::optional<SentRequest>> ShapePoller::sendRequest(bool early) {
    std::string target;
    try {
        target = buildShapeUrl(m_config.shape, m_config.where, m_offset, m_handle, m_live, m_extras);
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
    if (target == m_lastTarget && !m_pausedSinceLast) {
        // The same request again at once would get the same (cached) answer.
        if (early)
            return std::nullopt;
        ++m_repeats;
        backOff(shapeRetryDelayMs(m_repeats, 0.5));
        if (stopped())
            return std::unexpected(NetError::Cancelled);
    } else if (target != m_lastTarget) {
        m_repeats = 0;
    }
    GetRequest request{target, std::string_view(m_bearer), std::nullopt};
    if (m_handle)
        request.handle = *m_handle;
    auto sent = sendGet(m_config.endpoint, request, requestTimeouts(), &m_cancel);
    if (!sent)
        return std::unexpected(sent.error());
    m_lastTarget = std::move(target);
    m_pausedSinceLast = false;
    return std::optional<SentRequest>(std::move(*sent));
}

NetResult<ShapePoller::PollOutcome> ShapePoller::poll() {
    std::optional<SentRequest> sent = std::exchange(m_next, std::nullopt);
    if (!sent) {
        auto fresh = sendRequest(false);
        if (!fresh)
            return std::unexpected(fresh.error());
        sent = std::move(**fresh);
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
    // A proxy in front of the service may send the request on (RFC 9110
    // 15.4.8, 15.4.9: the same method and request again): followed a few
    // hops to where the bearer may go; any other redirect is a refusal.
    core::Endpoint at = m_config.endpoint;
    for (uint32_t hops = 0; received->head.status == 307 || received->head.status == 308; ++hops) {
        const auto location = findHeader(received->head, "location");
        std::optional<ShapeRedirect> next;
        if (location && hops < shapeRedirectsFollowed)
            next = followableRedirect(at, *location);
        if (!next) {
            m_lastStatus = received->head.status;
            m_lastRetryAfterMs = 0;
            try {
                std::string where = location ? core::repairedUtf8(location->substr(0, 200)) : std::string();
                m_lastMessage = !location ? "a redirect without a location"
                                : hops == shapeRedirectsFollowed
                                    ? "more than " + std::to_string(hops) + " redirects in a row, the last to " + where
                                    : "a redirect to " + where + " (another scheme or host) not followed";
            } catch (const std::bad_alloc &) {
                m_lastMessage.clear();
            }
            return std::unexpected(NetError::BadStatus);
        }
        GetRequest request{next->target, std::string_view(m_bearer), std::nullopt};
        if (m_handle)
            request.handle = *m_handle;
        auto again = sendGet(next->endpoint, request, requestTimeouts(), &m_cancel);
        if (!again)
            return std::unexpected(again.error());
        received = again->receiveBuffered(std::move(received->buffer), follow ? &*follow : nullptr);
        if (!received)
            return std::unexpected(received.error());
        at = std::move(next->endpoint);
    }
    const HttpResponse &response = received->head;

    const uint16_t status = response.status;
    m_lastStatus = status;
    m_lastRetryAfterMs = 0;
    if (status == 401)
        return std::unexpected(NetError::Unauthorized);
    if (status == 409) {
        // The service dropped our handle: start the shape again from the
        // beginning, with the handle the answer names.
        std::optional<std::string> next;
        if (auto handle = findHeader(response, "electric-handle"))
            next = std::string(*handle);
        if (!startOver(status, std::move(next)))
            return std::unexpected(NetError::IoError);
        return PollOutcome{0, true, false};
    }
    if (status != 200 && status != 204) {
        const std::span<char> text = received->body();
        const std::string_view body(text.data(), text.size());
        if (status == 400 && m_offset != "-1" && containsIgnoringAsciiCase(body, "out of bounds")) {
            // The service no longer has our offset (it came back without the
            // end of its log): the shape starts again from the beginning, and
            // rows it no longer holds go with the old ones.
            core::writeWarningLine("warning: shape " + m_config.shape + ": the service no longer has offset " +
                                   m_offset + "; starting the shape again");
            if (!startOver(status, std::nullopt))
                return std::unexpected(NetError::IoError);
            return PollOutcome{0, true, false};
        }
        m_lastMessage = serviceMessage(body);
        if (auto after = findHeader(response, "retry-after"))
            m_lastRetryAfterMs = retryAfterMs(*after).value_or(0);
        return std::unexpected(status == 403 ? NetError::Forbidden : NetError::BadStatus);
    }
    if (auto coding = findHeader(response, "content-encoding");
        coding && !equalsIgnoringAsciiCase(*coding, "identity")) {
        // Asked for as identity; a compressed body would only fail as JSON.
        core::writeWarningLine("warning: shape " + m_config.shape + " answered in content coding \"" +
                               std::string(*coding) + "\", which this client does not decode");
        return std::unexpected(NetError::UnsupportedEncoding);
    }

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
    bool upToDate = findHeader(response, "electric-up-to-date").has_value();
    std::optional<std::string> cursorHeader;
    if (auto cursor = findHeader(response, "electric-cursor"))
        cursorHeader = std::string(*cursor);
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
    // The rows carry where this response ends in its log: another stream that
    // reads the same log (the same handle) may have stored a row in a later
    // state already, which these must not set back.
    if (const auto position = parseOffset(newOffset); position && responseHandle)
        m_sink.setRowPosition(logOf(*responseHandle), *position);
    else
        m_sink.setRowPosition(0, {});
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
            // An update carries the key and the changed columns (the
            // protocol's default replica): merged into the stored row.
            queued = m_sink.upsert(shapeName, shape::primaryKeyOf(message.key), RowText(body, message.rowText),
                                   message.kind == shape::ShapeMessageKind::Update);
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
        case shape::ShapeMessageKind::UpToDate: upToDate = true; [[fallthrough]];
        case shape::ShapeMessageKind::SnapshotEnd:
            queued = m_sink.cursor(shapeName, responseHandle.value_or(std::string()), newOffset);
            break;
        case shape::ShapeMessageKind::MustRefetch:
            // The answer's handle is the new shape's when it names another.
            if (!startOver(status, responseHandle != m_handle ? responseHandle : std::nullopt))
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
    if (cursorHeader)
        m_extras.cursor = std::move(cursorHeader);
    outcome.upToDate = upToDate;
    if (upToDate) {
        // The new shape is reached: what kept clear of the dropped one's cached answers is done.
        m_extras.expiredHandle.reset();
        m_extras.cacheBuster.reset();
        m_live = true;
    }
    if (!m_cursors.save(m_config.streamKey, m_handle, m_offset))
        return std::unexpected(NetError::IoError);
    // Rows applied or up to date: the service's starts over in a row end here.
    if (outcome.rows != 0 || upToDate) {
        if (m_resets >= shapeResetsBeforeBackOff)
            m_sink.synced(shapeName);
        m_resets = 0;
    }
    // A consumer that says when rows are stored gets the next request sent
    // now, for the cursor this response led to (a live request, as run()
    // makes after a response), so the service prepares its answer while the
    // rows before this response are stored. One that cannot be sent now is
    // made again by the next poll, which reports what fails.
    if (m_sink.waitsForStoredRows()) {
        if (auto sentNext = sendRequest(true); sentNext && *sentNext)
            m_next = std::move(**sentNext);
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
