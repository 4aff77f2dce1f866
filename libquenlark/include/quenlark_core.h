/* The core library's C interface: the only header the application includes.
 *
 * Ownership across this boundary:
 * - error records carry a message allocated by the core (or null); the receiver
 *   releases it with quenlark_core_error_free;
 * - buffers hold `len` bytes followed by a NUL byte; the receiver releases them
 *   with quenlark_core_buffer_free(data, len);
 * - session handles are reference-counted: the caller holds one reference from
 *   quenlark_core_connect until quenlark_core_disconnect, each call holds one
 *   more for its duration, and each terminal handle holds one for its life;
 * - the core handle is not reference-counted: disconnect every session first.
 *
 * Threads: every call may come from any thread. The event callback runs on the
 * session's tick thread; the credentials callback runs on the transport's
 * threads, one call at a time per core.
 */
#ifndef QUENLARK_CORE_H
#define QUENLARK_CORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of quenlark_core_error. */
#define QUENLARK_CORE_OK 0
#define QUENLARK_CORE_ERR_INVALID 1
#define QUENLARK_CORE_ERR_OOM 2
#define QUENLARK_CORE_ERR_REMOTE_DISABLED 3

/* Event kinds delivered to quenlark_core_event_fn. */
#define QUENLARK_EVENT_AUTH_EXPIRED 1u /* no JSON text (null) */
#define QUENLARK_EVENT_RECONNECTED 2u  /* reserved; never raised by the core */
#define QUENLARK_EVENT_SHAPE_DELTA 3u  /* {"shape","pk","op"[,"future_id"]} */
#define QUENLARK_EVENT_WRITE_ACK 4u    /* {"future_id","ok","status","body"} */
#define QUENLARK_EVENT_PTY_DATA 5u     /* {"handle","bytes"} */
#define QUENLARK_EVENT_PTY_CLOSED 6u   /* {"handle"} */
/* A shape the service refuses for good (e.g. 400, 404): no more requests for it
 * until the session is connected again. */
#define QUENLARK_EVENT_SHAPE_FAILED 7u /* {"shape","status","message"} */
/* The service started a shape over (409, must-refetch): the subscription's
 * rows are gone from the cache, and rows the new shape holds arrive as kind-3
 * upserts; re-read the shape's table. "resets": how many times in a row, none
 * of them followed by a response that applied rows or reached up to date. From
 * QUENLARK_SHAPE_RESETS_BACKED_OFF on, the core waits longer before each next
 * request (as it does for failures), and raises kind 9 once the shape is in
 * step again. */
#define QUENLARK_EVENT_SHAPE_RESET 8u  /* {"shape","resets"} */
#define QUENLARK_EVENT_SHAPE_SYNCED 9u /* {"shape"} */
#define QUENLARK_SHAPE_RESETS_BACKED_OFF 2u

/* A call's outcome: code 0 and a null message on success. */
typedef struct quenlark_core_error {
    int32_t code;
    char *message;
} quenlark_core_error;

/* A text returned by the core: `len` bytes followed by a NUL (not counted).
 * The empty buffer is (NULL, 0). */
typedef struct quenlark_core_buffer {
    char *data;
    size_t len;
} quenlark_core_buffer;

/* Filled by the credentials callback. The strings stay owned by the
 * application and must remain valid until the callback is called again. */
typedef struct quenlark_core_credentials {
    const char *bearer; /* null: no credentials */
    int64_t expires_at_ms;
    const char *refresh_token; /* may be null */
} quenlark_core_credentials;

/* Passed to quenlark_core_connect; every text may be null and is copied. */
typedef struct quenlark_core_config {
    const char *engine_id;
    const char *base_url;
    const char *shape_proxy_url;
    const char *ws_pty_url;
    const char *cache_dir;
    int32_t cache_max_mb;
} quenlark_core_config;

/* Returns false (or true with a null bearer) when there are no credentials. */
typedef bool (*quenlark_core_credentials_fn)(void *user, quenlark_core_credentials *out);
/* `json` is null for kind 1 and valid only during the call. */
typedef void (*quenlark_core_event_fn)(void *user, uint32_t kind, const char *json);
/* Sees every kept observability event; texts valid only during the call;
 * duration_ms is -1 when the event has none, fields may be null. */
typedef void (*quenlark_obs_sink_fn)(void *user, uint64_t seq, int64_t ts_ms, uint8_t level, const char *subsystem,
                                     const char *name, int64_t duration_ms, const char *fields);

typedef struct quenlark_core quenlark_core;
typedef struct quenlark_core_session quenlark_core_session;
typedef struct quenlark_core_pty quenlark_core_pty;

/* Lifecycle. */
quenlark_core *quenlark_core_new(quenlark_core_credentials_fn credentials_cb, void *user, quenlark_core_error *err);
/* As quenlark_core_new, for an application that has decided itself that remote
 * mode is on: QUENLARK_REMOTE_SANDBOX_ENABLED is not consulted. */
quenlark_core *quenlark_core_new_enabled(quenlark_core_credentials_fn credentials_cb, void *user,
                                         quenlark_core_error *err);
void quenlark_core_free(quenlark_core *core);
void quenlark_core_use_memory_transport(quenlark_core *core);
quenlark_core_session *quenlark_core_connect(quenlark_core *core, const quenlark_core_config *cfg,
                                             quenlark_core_error *err);
void quenlark_core_disconnect(quenlark_core_session *session);
void quenlark_core_set_event_callback(quenlark_core_session *session, quenlark_core_event_fn cb, void *user);

/* Releasing what the core hands out. */
void quenlark_core_error_free(quenlark_core_error err);
void quenlark_core_buffer_free(char *data, size_t len);
void quenlark_core_bytes_free(uint8_t *data, size_t len);

/* Writes: returns the future id (0 on failure); the outcome arrives as a
 * kind-4 event, the echoing row change as a kind-3 event with "future_id". */
uint64_t quenlark_core_write(quenlark_core_session *session, const char *kind, const char *payload_json,
                             quenlark_core_error *err);

/* Subscriptions, pins, cache queries, wipe and tick. */
uint64_t quenlark_core_subscribe(quenlark_core_session *session, const char *shape, const char *params_json,
                                 quenlark_core_error *err);
void quenlark_core_unsubscribe(quenlark_core_session *session, uint64_t subscription);
void quenlark_core_pin(quenlark_core_session *session, uint64_t subscription);
void quenlark_core_unpin(quenlark_core_session *session, uint64_t subscription);
/* `filter` is accepted and not applied. limit <= 0: no limit; offset <= 0: none. */
quenlark_core_buffer quenlark_core_cache_query(quenlark_core_session *session, const char *table, const char *filter,
                                               int32_t limit, int32_t offset, quenlark_core_error *err);
/* The newest `limit` rows of a cache table by apply order, returned oldest
 * first in the text form of quenlark_core_cache_query. limit <= 0: every row. */
quenlark_core_buffer quenlark_core_cache_query_newest(quenlark_core_session *session, const char *table, int32_t limit,
                                                      quenlark_core_error *err);
quenlark_core_error quenlark_core_cache_wipe(quenlark_core_session *session);
/* One apply pass on the calling thread; never call it from the event callback. */
void quenlark_core_tick(quenlark_core_session *session);

/* Remote terminals. */
quenlark_core_pty *quenlark_core_attach_pty(quenlark_core_session *session, const char *remote_session_id,
                                            quenlark_core_error *err);
uint64_t quenlark_core_pty_handle(const quenlark_core_pty *pty);
quenlark_core_error quenlark_core_pty_write(quenlark_core_pty *pty, const uint8_t *bytes, size_t len);
quenlark_core_error quenlark_core_pty_resize(quenlark_core_pty *pty, uint16_t cols, uint16_t rows);
/* Frees the handle; no other call on it may run or follow. */
void quenlark_core_detach_pty(quenlark_core_pty *pty);

/* Observability (process-wide; usable before and after any core exists). */
void quenlark_obs_record_event(int32_t level, const char *subsystem, const char *name, int64_t duration_ms,
                               const char *fields_json);
void quenlark_obs_set_min_level(int32_t level);
void quenlark_obs_set_sink(quenlark_obs_sink_fn sink, void *user);
quenlark_core_buffer quenlark_obs_drain_json(uint64_t after_seq);
void quenlark_obs_counter_add(const char *name, uint64_t amount);
void quenlark_obs_record_method(const char *name, int64_t duration_ms, bool failed);
quenlark_core_buffer quenlark_obs_metrics_json(void);

#ifdef __cplusplus
}
#endif

#endif /* QUENLARK_CORE_H */
