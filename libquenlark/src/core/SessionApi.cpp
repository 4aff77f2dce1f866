// Session entry points of the C interface: writes, subscriptions, pins, cache
// queries, wipe and tick. Each holds one session reference for its duration.
#include "base/Warning.h"
#include "core/ErrorRecord.h"
#include "core/Session.h"
#include "core/SessionHandle.h"

#include <new>
#include <string>

using namespace quenlark::core;

namespace {

// The warning of an entry point that has no error result.
void warnFailure(const char *call, uint64_t subscription, CoreError error) {
    try {
        writeWarningLine(std::string("warning: ") + call + " failed for handle " + std::to_string(subscription) +
                         ": error." + std::string(coreErrorName(error)));
    } catch (...) {
    }
}

// An entry point that returns an id: `call(session)` on a held reference; 0
// and an error record labelled `label` when the session is null or closed or
// the call fails.
template <typename Call>
uint64_t idCall(quenlark_core_session *session, const char *label, quenlark_core_error *err, Call &&call) {
    if (!session) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "null session"));
        return 0;
    }
    SessionRef ref(session, acquireSession(session));
    if (!ref) {
        storeError(err, labelledError(label, CoreError::AlreadyClosed));
        return 0;
    }
    try {
        const auto id = call(*ref.get());
        if (!id) {
            storeError(err, labelledError(label, id.error()));
            return 0;
        }
        if (err)
            *err = okRecord();
        return *id;
    } catch (const std::bad_alloc &) {
        storeError(err, labelledError(label, CoreError::OutOfMemory));
        return 0;
    }
}

// An entry point without an error result: `call(session)` on a held
// reference; a failure is a warning naming `label` and the handle, and a null
// or closed session does nothing.
template <typename Call>
void warnedCall(quenlark_core_session *session, const char *label, uint64_t subscription, Call &&call) {
    if (!session)
        return;
    SessionRef ref(session, acquireSession(session));
    if (!ref)
        return;
    try {
        if (auto done = call(*ref.get()); !done)
            warnFailure(label, subscription, done.error());
    } catch (const std::bad_alloc &) {
        warnFailure(label, subscription, CoreError::OutOfMemory);
    }
}

// One cache read through the C interface: the query's text handed over as a
// buffer, any failure labelled with the entry point's name.
template <typename Query>
quenlark_core_buffer cacheRead(quenlark_core_session *session, const char *label, quenlark_core_error *err,
                               Query query) {
    constexpr quenlark_core_buffer empty{nullptr, 0};
    if (!session) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "null session"));
        return empty;
    }
    SessionRef ref(session, acquireSession(session));
    if (!ref) {
        storeError(err, labelledError(label, CoreError::AlreadyClosed));
        return empty;
    }
    try {
        const auto rows = query(*ref.get());
        if (!rows) {
            storeError(err, labelledError(label, rows.error()));
            return empty;
        }
        const auto buffer = copyToBuffer(*rows);
        if (!buffer) {
            // The rows exist but could not be handed over: a failure, not "no rows".
            storeError(err, labelledError(label, CoreError::OutOfMemory));
            return empty;
        }
        if (err)
            *err = okRecord();
        return *buffer;
    } catch (const std::bad_alloc &) {
        storeError(err, labelledError(label, CoreError::OutOfMemory));
        return empty;
    }
}

} // namespace

extern "C" {

uint64_t quenlark_core_write(quenlark_core_session *session, const char *kind, const char *payload_json,
                             quenlark_core_error *err) {
    return idCall(session, "quenlark_core_write", err,
                  [&](Session &s) { return s.write(kind ? kind : "", payload_json ? payload_json : ""); });
}

uint64_t quenlark_core_subscribe(quenlark_core_session *session, const char *shape, const char *params_json,
                                 quenlark_core_error *err) {
    return idCall(session, "quenlark_core_subscribe", err,
                  [&](Session &s) { return s.subscribe(shape ? shape : "", params_json ? params_json : ""); });
}

void quenlark_core_unsubscribe(quenlark_core_session *session, uint64_t subscription) {
    warnedCall(session, "quenlark_core_unsubscribe", subscription,
               [subscription](Session &s) { return s.unsubscribe(subscription); });
}

static void setPinned(quenlark_core_session *session, uint64_t subscription, bool pinned) {
    warnedCall(session, pinned ? "quenlark_core_pin" : "quenlark_core_unpin", subscription,
               [subscription, pinned](Session &s) { return s.setPinned(subscription, pinned); });
}

void quenlark_core_pin(quenlark_core_session *session, uint64_t subscription) {
    setPinned(session, subscription, true);
}

void quenlark_core_unpin(quenlark_core_session *session, uint64_t subscription) {
    setPinned(session, subscription, false);
}

quenlark_core_buffer quenlark_core_cache_query(quenlark_core_session *session, const char *table, const char *,
                                               int32_t limit, int32_t offset, quenlark_core_error *err) {
    return cacheRead(session, "quenlark_core_cache_query", err,
                     [&](Session &s) { return s.queryCache(table ? table : "", limit, offset); });
}

quenlark_core_buffer quenlark_core_cache_query_newest(quenlark_core_session *session, const char *table, int32_t limit,
                                                      quenlark_core_error *err) {
    return cacheRead(session, "quenlark_core_cache_query_newest", err,
                     [&](Session &s) { return s.queryNewest(table ? table : "", limit); });
}

quenlark_core_error quenlark_core_cache_wipe(quenlark_core_session *session) {
    if (!session)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "null session");
    SessionRef ref(session, acquireSession(session));
    if (!ref)
        return labelledError("cache_wipe", CoreError::AlreadyClosed);
    if (auto wiped = ref->wipe(); !wiped)
        return labelledError("cache_wipe", wiped.error());
    return okRecord();
}

void quenlark_core_tick(quenlark_core_session *session) {
    if (!session)
        return;
    SessionRef ref(session, acquireSession(session));
    if (ref)
        ref->tick();
}

} // extern "C"
