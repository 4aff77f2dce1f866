/* Test-only additions to the core library's C interface.
 *
 * A session whose core uses the in-memory transport (quenlark_core_use_memory_transport)
 * receives nothing by itself. These calls queue transport messages into such a
 * session's transport, exactly as the network transport's threads would, so that
 * the next apply pass (the tick thread, or quenlark_core_tick) applies them.
 * Identifiers are the transport's own: stream handles and terminal handles count
 * from 1 per session in the order of subscribe and attach calls; stream 0 means
 * "not attributed to a stream" (the first subscription of the shape takes it).
 *
 * Every call fails with code 1 "null session", "session closed" or
 * "not a memory transport" as applicable; the application never calls them.
 */
#ifndef QUENLARK_CORE_TESTING_H
#define QUENLARK_CORE_TESTING_H

#include "quenlark_core.h"

#ifdef __cplusplus
extern "C" {
#endif

quenlark_core_error quenlark_core_testing_push_upsert(quenlark_core_session *session, uint64_t stream,
                                                      const char *shape, const char *pk, const char *row_json);
quenlark_core_error quenlark_core_testing_push_delete(quenlark_core_session *session, const char *shape,
                                                      const char *pk);
/* An upsert as a stream's response carries it: with the response's shape
 * handle and offset ("<n>_<n>"). */
quenlark_core_error quenlark_core_testing_push_upsert_at(quenlark_core_session *session, uint64_t stream,
                                                         const char *shape, const char *pk, const char *row_json,
                                                         const char *handle, const char *offset);
/* A delete that one stream's shape sent. */
quenlark_core_error quenlark_core_testing_push_stream_delete(quenlark_core_session *session, uint64_t stream,
                                                             const char *shape, const char *pk);
quenlark_core_error quenlark_core_testing_push_cursor(quenlark_core_session *session, uint64_t stream,
                                                      const char *shape, const char *handle, const char *offset);
quenlark_core_error quenlark_core_testing_push_must_refetch(quenlark_core_session *session, uint64_t stream,
                                                            const char *shape);
quenlark_core_error quenlark_core_testing_push_auth_expired(quenlark_core_session *session);
/* ok is true exactly when status is 200 to 299 (status 0: no response). */
quenlark_core_error quenlark_core_testing_push_write_ack(quenlark_core_session *session, uint64_t future_id,
                                                         uint16_t status, const char *body);
quenlark_core_error quenlark_core_testing_push_pty_data(quenlark_core_session *session, uint64_t terminal,
                                                        const uint8_t *bytes, size_t len);
quenlark_core_error quenlark_core_testing_push_pty_closed(quenlark_core_session *session, uint64_t terminal);

/* What the memory transport was asked to do, as one JSON object text:
 * {"writes":[{"future_id":N,"kind":S,"payload":S}],"pty_writes":[{"handle":N,"bytes":S}],
 *  "resizes":[{"handle":N,"cols":N,"rows":N}]}. Empty buffer and err set on failure. */
quenlark_core_buffer quenlark_core_testing_recorded_json(quenlark_core_session *session, quenlark_core_error *err);

#ifdef __cplusplus
}
#endif

#endif /* QUENLARK_CORE_TESTING_H */
