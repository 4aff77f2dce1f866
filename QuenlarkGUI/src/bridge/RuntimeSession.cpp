/*
 * Wraps the core's C session in calls that return std::expected, and passes core events on to C++
 * handlers. Calls follow one pattern: pass C strings borrowed for the duration of the call, test
 * the result, then either convert the error record or free a message that came with a success.
 * Events take the opposite path, from the core through a static callback into the event box, which
 * copies its handlers under a lock and runs them after releasing it.
 */
#include "bridge/RuntimeSession.h"

#include "bridge/QuenlarkRuntime.h"
#include "bridge/RuntimePTY.h"

#include <quenlark_core.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace Quenlark {

namespace {

// A borrowed C string of an optional text, valid while `text` lives.
const char *optionalCString(const std::optional<std::string> &text) { return text ? text->c_str() : nullptr; }

} // namespace

// Takes over a connected core session, which the destructor disconnects. No event callback is
// installed until a handler or listener is set.
RuntimeSession::RuntimeSession(quenlark_core_session *raw) : m_raw(raw), m_eventBox(std::make_unique<EventBox>()) {}

RuntimeSession::~RuntimeSession() {
    // Nobody else holds this object, so no call of ours is in flight: the
    // disconnect drops the core's last reference and stops its tick thread
    // before the event box goes.
    quenlark_core_set_event_callback(m_raw, nullptr, nullptr);
    quenlark_core_disconnect(m_raw);
}

// The core's record borrows its strings from `config`, which the caller keeps alive throughout the
// call. Optional settings that are absent are passed as null.
std::expected<std::shared_ptr<RuntimeSession>, QuenlarkRuntimeError>
RuntimeSession::connect(const QuenlarkRuntime &runtime, const EngineConfig &config) {
    if (!runtime.handle())
        return std::unexpected(QuenlarkRuntimeError{-1, "core closed"});
    // Value-initialised, so fields not assigned below are zero or null.
    quenlark_core_config record{};
    record.engine_id = config.engineID.c_str();
    record.base_url = config.baseURL.c_str();
    record.shape_proxy_url = optionalCString(config.shapeProxyURL);
    record.ws_pty_url = optionalCString(config.wsPtyURL);
    record.cache_dir = optionalCString(config.cacheDir);
    // The record's field is signed: larger limits are clamped, never wrapped negative.
    using Limit = decltype(record.cache_max_mb);
    // The minimum is taken in 64 bits before the cast: a value one above the field's maximum
    // becomes the maximum, smaller ones pass unchanged.
    record.cache_max_mb =
        static_cast<Limit>(std::min<std::uint64_t>(config.cacheMaxMB, std::numeric_limits<Limit>::max()));
    quenlark_core_error error{0, nullptr};
    quenlark_core_session *raw = quenlark_core_connect(runtime.handle(), &record, &error);
    if (!raw)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "connect failed"));
    if (error.message)
        quenlark_core_error_free(error);
    // The constructor is private, so std::make_shared can't be used. Shared ownership is required,
    // because attachPTY() calls shared_from_this().
    return std::shared_ptr<RuntimeSession>(new RuntimeSession(raw));
}

// Runs the primary handler first, then the listeners in the map's token order, which is not the
// order they were added in. A listener added by a handler during delivery gets its first event
// with the next one.
void RuntimeSession::EventBox::deliver(const RuntimeEvent &event) {
    EventHandler primary;
    std::vector<EventHandler> listeners;
    {
        std::lock_guard guard(lock);
        primary = primaryHandler;
        listeners.reserve(handlers.size());
        for (const auto &[token, handler] : handlers)
            listeners.push_back(handler);
    }
    // Outside the lock, so that a handler may add or remove listeners.
    if (primary)
        primary(event);
    for (const auto &listener : listeners)
        listener(event);
}

// The plain function the core calls; `user` is the event box given to it in installCallback(). The
// event is built before any handler runs, so handlers see our copy of the text and not the core's
// pointer.
void RuntimeSession::dispatchRuntimeEvent(void *user, std::uint32_t kind, const char *json) {
    if (!user)
        return;
    static_cast<EventBox *>(user)->deliver(RuntimeEvent::fromCore(kind, json));
}

// Called again for each handler or listener added, passing the same function and box. The lock is
// released before the core call, so an event delivered meanwhile can take it in deliver().
void RuntimeSession::installCallback() {
    {
        std::lock_guard guard(m_eventBox->lock);
        m_eventBox->callbackInstalled = true;
    }
    quenlark_core_set_event_callback(m_raw, &RuntimeSession::dispatchRuntimeEvent, m_eventBox.get());
}

bool RuntimeSession::hasEventCallback() const {
    std::lock_guard guard(m_eventBox->lock);
    return m_eventBox->callbackInstalled;
}

// Replaces the earlier primary handler. It is stored before the callback is installed, so that the
// first event already finds it.
void RuntimeSession::setPrimaryEventHandler(EventHandler handler) {
    {
        std::lock_guard guard(m_eventBox->lock);
        m_eventBox->primaryHandler = std::move(handler);
    }
    installCallback();
}

// The random token is the key under which the handler is kept, and the only way to remove it
// again.
QUuid RuntimeSession::addEventListener(EventHandler handler) {
    const QUuid token = QUuid::createUuid();
    {
        std::lock_guard guard(m_eventBox->lock);
        m_eventBox->handlers.emplace(token, std::move(handler));
    }
    installCallback();
    return token;
}

// An unknown token is ignored. A delivery that has already copied the handlers may still call this
// one after the method returns, so whatever the handler captures must outlive that.
void RuntimeSession::removeEventListener(const QUuid &token) {
    std::lock_guard guard(m_eventBox->lock);
    m_eventBox->handlers.erase(token);
}

// Zero is the core's failure value here, so a returned handle is never 0. That is why a holder can
// use 0 for "no subscription".
std::expected<std::uint64_t, QuenlarkRuntimeError> RuntimeSession::subscribe(const std::string &shape,
                                                                             const std::string &paramsJSON) {
    quenlark_core_error error{0, nullptr};
    const std::uint64_t handle = quenlark_core_subscribe(m_raw, shape.c_str(), paramsJSON.c_str(), &error);
    if (handle == 0)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "subscribe failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return handle;
}

void RuntimeSession::unsubscribe(std::uint64_t subscription) { quenlark_core_unsubscribe(m_raw, subscription); }

void RuntimeSession::pin(std::uint64_t subscription) { quenlark_core_pin(m_raw, subscription); }

void RuntimeSession::unpin(std::uint64_t subscription) { quenlark_core_unpin(m_raw, subscription); }

namespace {

// The text of a cache query's buffer, or its error; releases both.
std::expected<std::string, QuenlarkRuntimeError> takeQueryText(quenlark_core_buffer buffer, quenlark_core_error error) {
    // The error's code decides, not the buffer: a buffer that came with an error is freed unread.
    if (error.code != 0) {
        QuenlarkRuntimeError failure = QuenlarkRuntimeError::fromRecord(error, "query failed");
        quenlark_core_buffer_free(buffer.data, buffer.len);
        return std::unexpected(std::move(failure));
    }
    if (error.message)
        quenlark_core_error_free(error);
    // A null buffer is read as an empty JSON array, so callers can parse the result without a
    // special case. The text is copied by length, before the buffer is freed, and needs no
    // terminating NUL.
    std::string text = buffer.data ? std::string(buffer.data, buffer.len) : std::string("[]");
    quenlark_core_buffer_free(buffer.data, buffer.len);
    return text;
}

} // namespace

// An absent filter reaches the core as null, which keeps it distinct from an empty string. The
// limit and offset are passed on unchecked.
std::expected<std::string, QuenlarkRuntimeError> RuntimeSession::cacheQuery(const std::string &table,
                                                                            const std::optional<std::string> &filter,
                                                                            std::int32_t limit, std::int32_t offset) {
    quenlark_core_error error{0, nullptr};
    quenlark_core_buffer buffer =
        quenlark_core_cache_query(m_raw, table.c_str(), optionalCString(filter), limit, offset, &error);
    return takeQueryText(buffer, error);
}

// Takes neither filter nor offset; the buffer and the error are released by takeQueryText(), as
// for cacheQuery().
std::expected<std::string, QuenlarkRuntimeError> RuntimeSession::cacheQueryNewest(const std::string &table,
                                                                                  std::int32_t limit) {
    quenlark_core_error error{0, nullptr};
    quenlark_core_buffer buffer = quenlark_core_cache_query_newest(m_raw, table.c_str(), limit, &error);
    return takeQueryText(buffer, error);
}

// Returns the id the core gives the submitted write, with 0 meaning failure as in subscribe().
std::expected<std::uint64_t, QuenlarkRuntimeError> RuntimeSession::write(const std::string &kind,
                                                                         const std::string &payloadJSON) {
    quenlark_core_error error{0, nullptr};
    const std::uint64_t futureId = quenlark_core_write(m_raw, kind.c_str(), payloadJSON.c_str(), &error);
    if (futureId == 0)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "write failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return futureId;
}

// The core returns the error record by value here, so its code alone tells success from failure.
std::expected<void, QuenlarkRuntimeError> RuntimeSession::wipeCache() {
    quenlark_core_error error = quenlark_core_cache_wipe(m_raw);
    if (error.code != 0)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "cache_wipe failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return {};
}

// The terminal gets a shared reference to this session, so dropping all other references doesn't
// disconnect the core while it is attached. Its detach() gives that reference up.
std::expected<std::shared_ptr<RuntimePTYHandle>, QuenlarkRuntimeError>
RuntimeSession::attachPTY(const std::string &remoteSessionId) {
    quenlark_core_error error{0, nullptr};
    quenlark_core_pty *pty = quenlark_core_attach_pty(m_raw, remoteSessionId.c_str(), &error);
    if (!pty)
        return std::unexpected(QuenlarkRuntimeError::fromRecord(error, "attach_pty failed"));
    if (error.message)
        quenlark_core_error_free(error);
    return std::shared_ptr<RuntimePTYHandle>(new RuntimePTY(pty, shared_from_this()));
}

} // namespace Quenlark
