// Test-only entry points: queue transport messages into a memory-transport
// session and read back what its transport recorded.
#include "core/ErrorRecord.h"
#include "core/Session.h"
#include "core/SessionHandle.h"
#include "quenlark_core_testing.h"
#include "transport/MemoryTransport.h"
#include "transport/ShapePoller.h"

#include <new>

// The entry points are defined in a namespace of this file's own, so the
// names of the core and the transport they read unqualified reach no other
// file compiled with this one (C linkage makes them the header's functions).
namespace quenlark::core::testing_api {

using namespace quenlark::transport;

namespace {

// Queues make() into the session's memory transport.
template <typename Make> quenlark_core_error push(quenlark_core_session *session, Make make) {
    // The null test has to come first, because acquireSession reads the handle's count without
    // checking the pointer.
    if (!session)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "null session");
    // ref takes over the reference that acquireSession returns, so every return below gives it
    // back, including the one for a session with another transport. After a failed acquire its
    // session is null and the destructor releases nothing, since the caller then holds no
    // reference.
    SessionRef ref(session, acquireSession(session));
    if (!ref)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "session closed");
    MemoryTransport *memory = ref->memoryTransport();
    if (!memory)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "not a memory transport");
    // make() runs inside the try, so running out of memory while copying the arguments is reported
    // the same way as a failure while queueing. It also runs after the checks above, so a rejected
    // call copies no text.
    try {
        memory->push(make());
    } catch (const std::bad_alloc &) {
        return errorRecord(QUENLARK_CORE_ERR_OOM, "oom");
    }
    return okRecord();
}

// Building a std::string from a null pointer is undefined, so null becomes empty text. A null
// argument is therefore queued as an empty field and does not fail the call.
std::string textOrEmpty(const char *s) { return s ? s : ""; }

} // namespace

extern "C" {

quenlark_core_error quenlark_core_testing_push_upsert(quenlark_core_session *session, uint64_t stream,
                                                      const char *shape, const char *pk, const char *row_json) {
    // Capturing by reference works because push runs the lambda before it returns. The declared
    // return type converts the concrete message to Message.
    return push(session, [&]() -> Message {
        return RowUpsert{stream, textOrEmpty(shape), textOrEmpty(pk), textOrEmpty(row_json)};
    });
}

quenlark_core_error quenlark_core_testing_push_delete(quenlark_core_session *session, const char *shape,
                                                      const char *pk) {
    return push(session, [&]() -> Message { return RowDelete{textOrEmpty(shape), textOrEmpty(pk)}; });
}

quenlark_core_error quenlark_core_testing_push_upsert_at(quenlark_core_session *session, uint64_t stream,
                                                         const char *shape, const char *pk, const char *row_json,
                                                         const char *handle, const char *offset) {
    return push(session, [&]() -> Message {
        RowUpsert upsert{stream, textOrEmpty(shape), textOrEmpty(pk), textOrEmpty(row_json)};
        // The log and position are set together or not at all. An offset that does not parse, or a
        // null handle, does not fail the call: the row is queued just as the plain upsert queues
        // it.
        if (const auto position = parseOffset(textOrEmpty(offset)); position && handle) {
            upsert.log = logOf(handle);
            upsert.position = *position;
        }
        return upsert;
    });
}

quenlark_core_error quenlark_core_testing_push_stream_delete(quenlark_core_session *session, uint64_t stream,
                                                             const char *shape, const char *pk) {
    // In RowDelete the stream follows the two texts, while RowUpsert starts with it. The plain
    // delete above leaves this member out.
    return push(session, [&]() -> Message { return RowDelete{textOrEmpty(shape), textOrEmpty(pk), stream}; });
}

quenlark_core_error quenlark_core_testing_push_cursor(quenlark_core_session *session, uint64_t stream,
                                                      const char *shape, const char *handle, const char *offset) {
    // The offset is passed on as text and is not parsed here, unlike in the upsert with a
    // position, so a malformed one still reaches the queue.
    return push(session, [&]() -> Message {
        return Cursor{stream, textOrEmpty(shape), textOrEmpty(handle), textOrEmpty(offset)};
    });
}

quenlark_core_error quenlark_core_testing_push_must_refetch(quenlark_core_session *session, uint64_t stream,
                                                            const char *shape) {
    return push(session, [&]() -> Message { return MustRefetch{stream, textOrEmpty(shape), 1}; });
}

quenlark_core_error quenlark_core_testing_push_auth_expired(quenlark_core_session *session) {
    return push(session, []() -> Message { return AuthExpired{}; });
}

quenlark_core_error quenlark_core_testing_push_write_ack(quenlark_core_session *session, uint64_t future_id,
                                                         uint16_t status, const char *body) {
    return push(session, [&]() -> Message { return makeWriteAck(future_id, status, textOrEmpty(body)); });
}

quenlark_core_error quenlark_core_testing_push_pty_data(quenlark_core_session *session, uint64_t terminal,
                                                        const uint8_t *bytes, size_t len) {
    return push(session, [&]() -> Message {
        // The explicit length keeps zero bytes inside the data. Null bytes give empty data
        // whatever len says.
        return PtyData{terminal, bytes ? std::string(reinterpret_cast<const char *>(bytes), len) : std::string()};
    });
}

quenlark_core_error quenlark_core_testing_push_pty_closed(quenlark_core_session *session, uint64_t terminal) {
    return push(session, [&]() -> Message { return PtyClosed{terminal}; });
}

// The return value carries the buffer, so failures are reported through err, and each of them
// returns a null buffer of length 0.
quenlark_core_buffer quenlark_core_testing_recorded_json(quenlark_core_session *session, quenlark_core_error *err) {
    constexpr quenlark_core_buffer empty{nullptr, 0};
    if (!session) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "null session"));
        return empty;
    }
    SessionRef ref(session, acquireSession(session));
    // Both failures share this branch; testing ref again picks the message, and ref is
    // dereferenced only when it holds a session.
    if (!ref || !ref->memoryTransport()) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, ref ? "not a memory transport" : "session closed"));
        return empty;
    }
    try {
        // Memory can run out in two ways here: an empty result from copyToBuffer, or an exception,
        // which is caught below. Both give the same error record.
        const auto buffer = copyToBuffer(ref->memoryTransport()->recordedJson());
        if (!buffer) {
            storeError(err, errorRecord(QUENLARK_CORE_ERR_OOM, "oom"));
            return empty;
        }
        // Success also overwrites the record, so a caller can reuse one that still holds an
        // earlier failure.
        if (err)
            *err = okRecord();
        return *buffer;
    } catch (const std::bad_alloc &) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_OOM, "oom"));
        return empty;
    }
}

} // extern "C"

} // namespace quenlark::core::testing_api
