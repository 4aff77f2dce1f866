// X probes for bench/app/run.sh, one per mode:
//
//   xprobe start TIMEOUT_MS LOG [screen] -- PROGRAM ARGS...
//       starts PROGRAM (output to LOG) and waits for its first frame: the first
//       time a viewable top-level window of its pid (_NET_WM_PID, at least
//       200x200) shows a pixel that is not black on one of three sampled rows
//       (the display's root is black, -br). Prints "<pid> <window> <ms>".
//       With `screen` it then waits for the first screen behind a start-up
//       stage: the first time the row at a quarter or at three quarters of the
//       height holds more than one colour (a stage is plain there; a screen
//       with its sidebar never is), and prints its time as a fourth figure.
//   xprobe settle WINDOW QUIET_MS TIMEOUT_MS
//       waits until the window's picture has not changed for QUIET_MS.
//   xprobe echo WINDOW KEYS TIMEOUT_MS [QUIET_MS [X0 X1]]
//       gives the window the keyboard and, KEYS times, presses and releases a
//       letter through XTest and times the key's release to the first change
//       of the window's picture; prints one figure in ms per line. A first
//       letter, not timed, finds the band of rows the echo changes; the timed
//       keys watch that band, and each waits for the picture to be quiet for
//       QUIET_MS (150 by default) before the next. With X0 and X1 only the
//       columns of pixels from X0 up to X1 are watched (a pane of a split
//       whose neighbour keeps changing).
//   xprobe frames WINDOW MS X0 X1
//       counts the changes of the window's picture in the columns of pixels
//       from X0 up to X1 (all rows), looking about every millisecond for MS
//       ms; prints "<changes a second> <changes> <ms>". A terminal that keeps
//       printing changes its picture once per frame it shows, so this is the
//       visible updates a second (up to some 500 a second).
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void nap_us(long us) {
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    nanosleep(&t, NULL);
}

// A window that goes away while it is looked at is not an error here.
static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

static long window_pid(Display *d, Window w) {
    static Atom pid_atom = None;
    if (pid_atom == None)
        pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        pid = *(long *)data;
    if (data)
        XFree(data);
    return pid;
}

static Window find_window(Display *d, long pid, int *width, int *height) {
    Window root_return, parent, *children = NULL;
    unsigned int n = 0;
    Window found = None;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n))
        return None;
    for (unsigned int i = 0; i < n && found == None; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < 200 || a.height < 200)
            continue;
        if (window_pid(d, children[i]) == pid) {
            found = children[i];
            *width = a.width;
            *height = a.height;
        }
    }
    if (children)
        XFree(children);
    return found;
}

static int row_drawn(Display *d, Window w, int width, int y) {
    XImage *image = XGetImage(d, w, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int drawn = 0;
    for (int x = 0; x < width && !drawn; ++x)
        drawn = (XGetPixel(image, x, 0) & 0xffffff) != 0;
    XDestroyImage(image);
    return drawn;
}

static int row_plain(Display *d, Window w, int width, int y) {
    XImage *image = XGetImage(d, w, 0, y, (unsigned)width, 1, AllPlanes, ZPixmap);
    if (!image)
        return 1;
    const unsigned long first = XGetPixel(image, 0, 0) & 0xffffff;
    int plain = 1;
    for (int x = 1; x < width && plain; ++x)
        plain = (XGetPixel(image, x, 0) & 0xffffff) == first;
    XDestroyImage(image);
    return plain;
}

// The bytes of a band of the window's picture; the caller frees them.
static int grab_x = 0; // the left edge of what grab and settle watch (xprobe echo X0)

static char *grab(Display *d, Window w, int width, int y, int height, size_t *size) {
    XImage *image = XGetImage(d, w, grab_x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return NULL;
    *size = (size_t)image->bytes_per_line * (size_t)image->height;
    char *copy = malloc(*size);
    memcpy(copy, image->data, *size);
    XDestroyImage(image);
    return copy;
}

static int same(const char *a, size_t as, const char *b, size_t bs) {
    return a && b && as == bs && memcmp(a, b, as) == 0;
}

static int geometry(Display *d, Window w, int *width, int *height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return 0;
    *width = a.width;
    *height = a.height;
    return 1;
}

// Waits until the band is unchanged for quiet_ms; 0 at the deadline.
static int settle(Display *d, Window w, int width, int y, int height, double quiet_ms, double deadline) {
    size_t size = 0, next_size = 0;
    char *last = grab(d, w, width, y, height, &size);
    double since = now_ms();
    while (now_ms() < deadline) {
        nap_us(10000);
        char *next = grab(d, w, width, y, height, &next_size);
        if (!same(last, size, next, next_size)) {
            since = now_ms();
            free(last);
            last = next;
            size = next_size;
        } else {
            free(next);
            if (now_ms() - since >= quiet_ms) {
                free(last);
                return 1;
            }
        }
    }
    free(last);
    return 0;
}

static void press(Display *d, KeyCode code) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
}

static int mode_start(Display *d, double timeout, const char *log, int screen, char **argv) {
    const double started = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    if (pid < 0)
        return 1;
    const double deadline = started + timeout;
    int width = 0, height = 0;
    Window w = None;
    while (now_ms() < deadline) {
        if (w == None)
            w = find_window(d, pid, &width, &height);
        if (w != None && (row_drawn(d, w, width, height / 4) || row_drawn(d, w, width, height / 2) ||
                          row_drawn(d, w, width, height * 3 / 4))) {
            const double first = now_ms() - started;
            if (!screen) {
                printf("%d %lu %.1f\n", (int)pid, (unsigned long)w, first);
                return 0;
            }
            while (now_ms() < deadline) {
                if (!row_plain(d, w, width, height / 4) || !row_plain(d, w, width, height * 3 / 4)) {
                    printf("%d %lu %.1f %.1f\n", (int)pid, (unsigned long)w, first, now_ms() - started);
                    return 0;
                }
                nap_us(500);
            }
            fprintf(stderr, "xprobe: no first screen from pid %d within %.0f ms\n", (int)pid, timeout);
            printf("%d %lu %.1f -1\n", (int)pid, (unsigned long)w, first);
            return 1;
        }
        nap_us(500);
    }
    fprintf(stderr, "xprobe: no first frame from pid %d within %.0f ms\n", (int)pid, timeout);
    printf("%d 0 -1\n", (int)pid);
    return 1;
}

static int mode_echo(Display *d, Window w, int keys, double timeout, double quiet, int x0, int x1) {
    int width, height;
    if (!geometry(d, w, &width, &height))
        return 1;
    if (x1 > x0 && x0 >= 0 && x1 <= width) {
        grab_x = x0;
        width = x1 - x0;
    }
    // The keyboard goes to the window under the pointer and to the focus.
    int x, y;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), grab_x + width / 2, height / 2, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    if (!settle(d, w, width, 0, height, 300, now_ms() + timeout))
        fprintf(stderr, "xprobe: the window did not settle before the first key\n");

    // The first letter finds the rows its echo changes.
    size_t size, next_size;
    char *before = grab(d, w, width, 0, height, &size);
    press(d, XKeysymToKeycode(d, XK_x));
    XFlush(d);
    int top = -1, bottom = -1;
    const double first_deadline = now_ms() + timeout;
    while (top < 0 && now_ms() < first_deadline) {
        nap_us(1000);
        char *after = grab(d, w, width, 0, height, &next_size);
        if (after && before && next_size == size && memcmp(after, before, size) != 0) {
            const size_t line = size / (size_t)height;
            for (int row = 0; row < height; ++row)
                if (memcmp(after + row * line, before + row * line, line) != 0) {
                    if (top < 0)
                        top = row;
                    bottom = row;
                }
        }
        free(after);
    }
    free(before);
    if (top < 0) {
        fprintf(stderr, "xprobe: the first key changed nothing within %.0f ms\n", timeout);
        return 1;
    }
    int band_y = top > 4 ? top - 4 : 0;
    int band_h = (bottom + 5 < height ? bottom + 5 : height) - band_y;

    for (int i = 0; i < keys; ++i) {
        if (!settle(d, w, width, 0, height, quiet, now_ms() + timeout))
            fprintf(stderr, "xprobe: the window did not settle before key %d\n", i + 1);
        char *ref = grab(d, w, width, band_y, band_h, &size);
        KeyCode code = XKeysymToKeycode(d, XK_a + i % 26);
        press(d, code);
        XFlush(d);
        const double sent = now_ms();
        double took = -1;
        while (now_ms() - sent < timeout) {
            char *now = grab(d, w, width, band_y, band_h, &next_size);
            const int changed = now && !same(ref, size, now, next_size);
            free(now);
            if (changed) {
                took = now_ms() - sent;
                break;
            }
            nap_us(200);
        }
        free(ref);
        if (took < 0) {
            fprintf(stderr, "xprobe: key %d was not echoed within %.0f ms\n", i + 1, timeout);
            return 1;
        }
        printf("%.2f\n", took);
        fflush(stdout);
    }
    return 0;
}

static int mode_frames(Display *d, Window w, double ms, int x0, int x1) {
    int width, height;
    if (!geometry(d, w, &width, &height))
        return 1;
    if (x1 > x0 && x0 >= 0 && x1 <= width) {
        grab_x = x0;
        width = x1 - x0;
    }
    size_t size = 0, next_size = 0;
    char *last = grab(d, w, width, 0, height, &size);
    const double started = now_ms();
    long changes = 0;
    while (now_ms() - started < ms) {
        nap_us(1000);
        char *next = grab(d, w, width, 0, height, &next_size);
        if (!same(last, size, next, next_size)) {
            ++changes;
            free(last);
            last = next;
            size = next_size;
        } else {
            free(next);
        }
    }
    free(last);
    const double took = now_ms() - started;
    printf("%.1f %ld %.0f\n", changes * 1000.0 / took, changes, took);
    return 0;
}

int main(int argc, char **argv) {
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xprobe: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    if (argc >= 6 && strcmp(argv[1], "start") == 0 && strcmp(argv[4], "--") == 0)
        return mode_start(d, atof(argv[2]), argv[3], 0, argv + 5);
    if (argc >= 7 && strcmp(argv[1], "start") == 0 && strcmp(argv[4], "screen") == 0 && strcmp(argv[5], "--") == 0)
        return mode_start(d, atof(argv[2]), argv[3], 1, argv + 6);
    if (argc == 5 && strcmp(argv[1], "settle") == 0) {
        Window w = (Window)strtoul(argv[2], NULL, 0);
        int width, height;
        if (!geometry(d, w, &width, &height))
            return 1;
        return settle(d, w, width, 0, height, atof(argv[3]), now_ms() + atof(argv[4])) ? 0 : 1;
    }
    if ((argc == 5 || argc == 6 || argc == 8) && strcmp(argv[1], "echo") == 0)
        return mode_echo(d, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atof(argv[4]),
                         argc >= 6 ? atof(argv[5]) : 150, argc == 8 ? atoi(argv[6]) : 0, argc == 8 ? atoi(argv[7]) : 0);
    if (argc == 6 && strcmp(argv[1], "frames") == 0)
        return mode_frames(d, (Window)strtoul(argv[2], NULL, 0), atof(argv[3]), atoi(argv[4]), atoi(argv[5]));
    fprintf(stderr,
            "usage: xprobe start TIMEOUT_MS LOG [screen] -- PROGRAM ARGS... | settle WINDOW QUIET_MS TIMEOUT_MS | "
            "echo WINDOW KEYS TIMEOUT_MS [QUIET_MS [X0 X1]] | frames WINDOW MS X0 X1\n");
    return 2;
}
