// Remote terminal entry points of the C interface. A terminal handle holds one
// session reference for its whole life, so a session stays alive (and its
// events keep coming) until its last terminal is detached.
#include "core/ErrorRecord.h"
#include "core/Session.h"
#include "core/SessionHandle.h"

#include <atomic>
#include <new>

using namespace quenlark::core;

struct quenlark_core_pty {
    // The counted handle, not the Session itself, so each operation must first acquire the session
    // and may find it closed.
    quenlark_core_session *session;
    uint64_t terminalId;
    std::atomic<bool> detached{false};
};

extern "C" {

quenlark_core_pty *quenlark_core_attach_pty(quenlark_core_session *session, const char *remote_session_id,
                                            quenlark_core_error *err) {
    if (!session) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "null session"));
        return nullptr;
    }
    // This reference ends with the function, so the terminal needs one of its own, taken below
    // once nothing can fail any more.
    SessionRef ref(session, acquireSession(session));
    if (!ref) {
        storeError(err, labelledError("quenlark_core_attach_pty", CoreError::AlreadyClosed));
        return nullptr;
    }
    // Starts out as OutOfMemory, so the empty catch below leaves the right error in place.
    CoreResult<uint64_t> terminalId = std::unexpected(CoreError::OutOfMemory);
    try {
        terminalId = ref->attachPty(remote_session_id ? remote_session_id : "");
    } catch (const std::bad_alloc &) {
    }
    if (!terminalId) {
        storeError(err, labelledError("quenlark_core_attach_pty", terminalId.error()));
        return nullptr;
    }
    auto *pty = new (std::nothrow) quenlark_core_pty{session, *terminalId};
    if (!pty) {
        // The terminal is already attached in the session, and without a handle nobody could
        // detach it later.
        ref->detachPty(*terminalId);
        storeError(err, errorRecord(QUENLARK_CORE_ERR_OOM, "oom"));
        return nullptr;
    }
    // A plain increment is enough because `ref` still holds the session, so the count cannot be
    // zero here. Without it, the session could be destroyed while this terminal still points at
    // its handle.
    session->count.fetch_add(1); // the terminal's own reference
    if (err)
        *err = okRecord();
    return pty;
}

// Gives 0 for a null terminal.
uint64_t quenlark_core_pty_handle(const quenlark_core_pty *pty) { return pty ? pty->terminalId : 0; }

quenlark_core_error quenlark_core_pty_write(quenlark_core_pty *pty, const uint8_t *bytes, size_t len) {
    if (!pty)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "null handle");
    // Rejected even when `len` is 0.
    if (!bytes)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "null bytes");
    if (pty->detached.load(std::memory_order_acquire))
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "pty detached");
    // After quenlark_core_disconnect this fails with AlreadyClosed, although the terminal's own
    // reference still keeps the session alive.
    SessionRef ref(pty->session, acquireSession(pty->session));
    if (!ref)
        return labelledError("pty_write", CoreError::AlreadyClosed);
    // The bytes are passed as a view, so the caller's memory must stay valid until the call
    // returns. An error record carries an allocated message, which the caller releases with
    // quenlark_core_error_free.
    if (auto written = ref->ptyWrite(pty->terminalId, {bytes, len}); !written)
        return labelledError("pty_write", written.error());
    return okRecord();
}

quenlark_core_error quenlark_core_pty_resize(quenlark_core_pty *pty, uint16_t cols, uint16_t rows) {
    if (!pty)
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "null handle");
    if (pty->detached.load(std::memory_order_acquire))
        return errorRecord(QUENLARK_CORE_ERR_INVALID, "pty detached");
    SessionRef ref(pty->session, acquireSession(pty->session));
    if (!ref)
        return labelledError("pty_resize", CoreError::AlreadyClosed);
    // The size is handed on as given; no range is checked here, so 0 columns or rows reach the
    // session.
    if (auto resized = ref->ptyResize(pty->terminalId, cols, rows); !resized)
        return labelledError("pty_resize", resized.error());
    return okRecord();
}

void quenlark_core_detach_pty(quenlark_core_pty *pty) {
    if (!pty)
        return;
    if (!pty->detached.exchange(true)) {
        // Works after disconnect too: the terminal's reference keeps the session.
        if (Session *session = acquireSessionEvenIfClosing(pty->session)) {
            // Nothing may be thrown across the C boundary, and both releases below must run even
            // if detaching fails.
            try {
                session->detachPty(pty->terminalId);
            } catch (...) {
            }
            // Pairs with the acquire above; without it the count would never reach zero.
            releaseSession(pty->session);
        }
        // Comes after the detach because it may drop the last reference. If the application has
        // already disconnected and no other terminal or call is left, the session is destroyed
        // here.
        releaseSession(pty->session); // the reference held since the attach
    }
    delete pty;
}

} // extern "C"
