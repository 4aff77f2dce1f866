/* A C11 program that includes only the core library's header and links the
 * static library: connects on the memory transport, subscribes, writes,
 * queries, and cleans up. Exit status 0 on success. */
#include "quenlark_core.h"

#include <stdio.h>
#include <string.h>

static bool no_credentials(void *user, quenlark_core_credentials *out) {
    (void)user;
    (void)out;
    return false;
}

static void on_event(void *user, uint32_t kind, const char *json) {
    (void)user;
    (void)kind;
    (void)json;
}

static int fail(const char *what, quenlark_core_error err) {
    fprintf(stderr, "%s failed: %d %s\n", what, err.code, err.message ? err.message : "(null)");
    quenlark_core_error_free(err);
    return 1;
}

int main(void) {
    quenlark_core_error err = {0, NULL};
    quenlark_core *core = quenlark_core_new(no_credentials, NULL, &err);
    if (!core)
        return fail("quenlark_core_new", err);
    quenlark_core_use_memory_transport(core);

    quenlark_core_config cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.engine_id = "default";
    cfg.base_url = "http://127.0.0.1:4000";
    cfg.cache_max_mb = 512;
    quenlark_core_session *session = quenlark_core_connect(core, &cfg, &err);
    if (!session)
        return fail("quenlark_core_connect", err);
    quenlark_core_set_event_callback(session, on_event, NULL);

    if (quenlark_core_subscribe(session, "workspaces", "{}", &err) != 1)
        return fail("quenlark_core_subscribe", err);
    if (quenlark_core_write(session, "workspace.suspend", "{\"workspace_id\":\"w1\"}", &err) != 1)
        return fail("quenlark_core_write", err);
    quenlark_core_buffer rows = quenlark_core_cache_query(session, "workspaces", NULL, 10, 0, &err);
    if (err.code != QUENLARK_CORE_OK)
        return fail("quenlark_core_cache_query", err);
    const int empty = rows.len == 2 && strcmp(rows.data, "[]") == 0;
    quenlark_core_buffer_free(rows.data, rows.len);

    quenlark_obs_record_event(3, "c", "check", 1, "{\"ok\":true}");
    quenlark_core_buffer events = quenlark_obs_drain_json(0);
    const int drained = events.data != NULL && strstr(events.data, "\"name\":\"check\"") != NULL;
    quenlark_core_buffer_free(events.data, events.len);

    quenlark_core_disconnect(session);
    quenlark_core_free(core);
    if (!empty || !drained) {
        fprintf(stderr, "unexpected results: empty=%d drained=%d\n", empty, drained);
        return 1;
    }
    return 0;
}
