// Lifecycle entry points of the C interface: core and session handles.
#include "core/Core.h"
#include "core/ErrorRecord.h"
#include "core/Session.h"
#include "core/SessionHandle.h"

#include <new>

using namespace quenlark::core;

namespace {

// Common body of both constructors; they differ only in whether Core::create consults the
// environment variable. On failure it returns null and describes the cause in `err` when the
// caller passed one; on success `err` is overwritten with the OK record.
quenlark_core *newCore(quenlark_core_credentials_fn credentials_cb, void *user, bool gateDecided,
                       quenlark_core_error *err) {
    if (!credentials_cb) {
        // The record is built only when someone will receive it, so no message is allocated for a
        // null `err`.
        if (err)
            *err = errorRecord(QUENLARK_CORE_ERR_INVALID, "credentials_cb is required");
        return nullptr;
    }
    auto core = Core::create(credentials_cb, user, gateDecided);
    if (!core) {
        if (core.error() == CoreError::FeatureFlagDisabled)
            storeError(err, errorRecord(QUENLARK_CORE_ERR_REMOTE_DISABLED, "remote_sandbox_enabled off"));
        else
            storeError(err, labelledError("quenlark_core_new", core.error()));
        return nullptr;
    }
    // nothrow keeps the exception from crossing the C boundary. On failure the unique_ptr in
    // `core` frees the Core on return.
    auto *handle = new (std::nothrow) quenlark_core;
    if (!handle) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_OOM, "oom"));
        return nullptr;
    }
    handle->core = std::move(*core);
    if (err)
        *err = okRecord();
    return handle;
}

} // namespace

extern "C" {

quenlark_core *quenlark_core_new(quenlark_core_credentials_fn credentials_cb, void *user, quenlark_core_error *err) {
    return newCore(credentials_cb, user, false, err);
}

quenlark_core *quenlark_core_new_enabled(quenlark_core_credentials_fn credentials_cb, void *user,
                                         quenlark_core_error *err) {
    // The gate counts as decided, so this call cannot fail with QUENLARK_CORE_ERR_REMOTE_DISABLED.
    return newCore(credentials_cb, user, true, err);
}

void quenlark_core_free(quenlark_core *core) {
    if (!core)
        return;
    // Sessions still connected: their handles are closed and emptied first, so
    // later calls through them fail as closed instead of reaching freed memory;
    // each handle itself goes when its last reference is released.
    for (Session *session : core->core->takeSessions()) {
        if (quenlark_core_session *handle = session->handle) {
            handle->closing.store(true);
            std::lock_guard lock(handle->mutex);
            handle->session = nullptr;
        }
        // Called with the list already emptied, so the removeSession inside finishDestroy finds
        // nothing to erase.
        Session::destroy(session);
    }
    // A session destroyed from its own tick thread has taken itself off the list, so the loop
    // above misses it. This wait covers it, because its thread still uses the core until it
    // reports that it has finished.
    core->core->waitForDeferredDestroys();
    delete core;
}

void quenlark_core_use_memory_transport(quenlark_core *core) {
    // Session::create reads the flag, so only sessions connected after this call are affected.
    if (core)
        core->core->useMemoryTransport();
}

quenlark_core_session *quenlark_core_connect(quenlark_core *core, const quenlark_core_config *cfg,
                                             quenlark_core_error *err) {
    if (!core) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "core is null"));
        return nullptr;
    }
    if (!cfg) {
        storeError(err, errorRecord(QUENLARK_CORE_ERR_INVALID, "cfg is null"));
        return nullptr;
    }
    SessionConfig config;
    try {
        // A std::string must not be built from a null pointer, so a null engine_id or base_url
        // becomes empty. The three optional settings below keep their defaults instead.
        config.engineId = cfg->engine_id ? cfg->engine_id : "";
        config.baseUrl = cfg->base_url ? cfg->base_url : "";
        if (cfg->shape_proxy_url)
            config.shapeProxyUrl = cfg->shape_proxy_url;
        if (cfg->ws_pty_url)
            config.wsPtyUrl = cfg->ws_pty_url;
        if (cfg->cache_dir)
            config.cacheDir = cfg->cache_dir;
        config.cacheMaxMb = cfg->cache_max_mb;
    } catch (const std::bad_alloc &) {
        storeError(err, labelledError("quenlark_core_connect", CoreError::OutOfMemory));
        return nullptr;
    }

    auto session = Session::create(*core->core, std::move(config));
    if (!session) {
        storeError(err, labelledError("quenlark_core_connect", session.error()));
        return nullptr;
    }
    auto *handle = new (std::nothrow) quenlark_core_session;
    if (!handle) {
        // The session's tick thread is already running, so it has to be stopped through destroy
        // rather than by deleting the object.
        Session::destroy(*session);
        storeError(err, errorRecord(QUENLARK_CORE_ERR_OOM, "oom"));
        return nullptr;
    }
    // The two objects point at each other: API calls go from handle to session, and
    // quenlark_core_free goes from session to handle to empty it.
    handle->session = *session;
    (*session)->handle = handle;
    try {
        // Listing comes last, once the handle link is complete, so quenlark_core_free can find the
        // handle of a session it takes from the list.
        core->core->addSession(*session);
    } catch (const std::bad_alloc &) {
        Session::destroy(*session);
        delete handle;
        storeError(err, labelledError("quenlark_core_connect", CoreError::OutOfMemory));
        return nullptr;
    }
    if (err)
        *err = okRecord();
    return handle;
}

void quenlark_core_disconnect(quenlark_core_session *session) {
    if (!session)
        return;
    // Set before the release, because attached terminals may still hold references: the session
    // can outlive this call, yet it must refuse new work through the handle.
    session->closing.store(true);
    releaseSession(session);
}

void quenlark_core_set_event_callback(quenlark_core_session *session, quenlark_core_event_fn cb, void *user) {
    // A null callback is ignored, so a callback can be replaced but not removed.
    if (!session || !cb)
        return;
    // The reference lasts until the end of the scope and keeps the session alive during the call;
    // it is empty once the handle is closing.
    SessionRef ref(session, acquireSession(session));
    if (ref)
        ref->setEventCallback(cb, user);
}

} // extern "C"
