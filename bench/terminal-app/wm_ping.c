// Asks an X window whether its application answers: sends it the window
// manager's _NET_WM_PING every `interval` ms (a client that takes part, as Qt
// does, sends each ping back to the root window from its event loop) and
// prints "<sent ns> <answered ns>" per ping, wall-clock times (0: no answer),
// once the file `stop` exists.
//
//   wm_ping <window id> <interval ms> <stop file>
#include <xcb/xcb.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static xcb_atom_t intern(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return atom;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: wm_ping <window id> <interval ms> <stop file>\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const int interval = atoi(argv[2]);
    const char *stop = argv[3];
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "wm_ping: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS"), ping = intern(c, "_NET_WM_PING");
    // The answers go to the root window, for clients that listen to its structure.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    size_t capacity = 1 << 16, count = 0;
    int64_t *sent = calloc(capacity, sizeof *sent), *answered = calloc(capacity, sizeof *answered);
    int64_t next = now_ns();
    while (access(stop, F_OK) != 0) {
        if (now_ns() >= next && count < capacity) {
            xcb_client_message_event_t event;
            memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = (uint32_t)count + 1; // the ping's number, as its timestamp
            event.data.data32[2] = window;
            sent[count++] = now_ns();
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char *)&event);
            xcb_flush(c);
            next += (int64_t)interval * 1000000;
        }
        struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 2);
        for (xcb_generic_event_t *e; (e = xcb_poll_for_event(c)) != NULL; free(e)) {
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const xcb_client_message_event_t *m = (const xcb_client_message_event_t *)e;
            const uint32_t n = m->data.data32[1];
            if (m->type == protocols && m->data.data32[0] == ping && n >= 1 && n <= count && !answered[n - 1])
                answered[n - 1] = now_ns();
        }
        if (xcb_connection_has_error(c))
            break;
    }
    for (size_t i = 0; i < count; ++i)
        printf("%lld %lld\n", (long long)sent[i], (long long)answered[i]);
    xcb_disconnect(c);
    return 0;
}
