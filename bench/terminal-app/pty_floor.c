// The floor under a terminal's `cat`: the wall time of `cat FILE` writing into
// a pseudo-terminal whose master is read and dropped, with nothing parsed or
// drawn.
//
//   pty_floor one FILE   cat -> pty (ONLCR, as a shell's terminal has it) -> reader
//   pty_floor two FILE   cat -> pty -> relay thread -> second pty (raw) -> reader
//
// `two` is the application's path without its work: the session's pty, a relay
// that copies its master into the slave of the terminal's own pty (raw, as
// quenlark-session-connect leaves it), and the terminal's reader. Prints
// milliseconds from the fork to the reader's end of file.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int g_source = -1; // master of the pty cat writes
static int g_sink = -1;   // slave of the second pty

static void *relay(void *unused) {
    (void)unused;
    static char buffer[65536];
    for (;;) {
        const ssize_t n = read(g_source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO: cat is gone
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(g_sink, buffer + at, (size_t)(n - at));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return NULL;
            at += w;
        }
    }
    close(g_sink); // the reader sees the end
    return NULL;
}

// Reads `fd` until its end, as the terminal's I/O thread does: without
// blocking, waiting in poll when it is empty.
static long long drain(int fd) {
    static char buffer[65536];
    long long total = 0;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        return total; // EIO once every slave is closed
    }
}

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[1], "one") != 0 && strcmp(argv[1], "two") != 0)) {
        fprintf(stderr, "usage: pty_floor one|two FILE\n");
        return 2;
    }
    const int two = strcmp(argv[1], "two") == 0;
    struct winsize size = {41, 128, 0, 0};
    int reader = -1;
    if (two) {
        int slave;
        if (openpty(&reader, &slave, NULL, NULL, &size) != 0) {
            perror("openpty");
            return 1;
        }
        struct termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        g_sink = slave;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int master;
    const pid_t pid = forkpty(&master, NULL, NULL, &size);
    if (pid < 0) {
        perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        if (g_sink >= 0)
            close(g_sink);
        if (reader >= 0)
            close(reader);
        execlp("cat", "cat", argv[2], (char *)NULL);
        _exit(127);
    }
    pthread_t thread;
    long long total;
    if (two) {
        g_source = master;
        pthread_create(&thread, NULL, relay, NULL);
        total = drain(reader);
        pthread_join(thread, NULL);
    } else {
        total = drain(master);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double ms = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
    printf("%.0f\n", ms);
    fprintf(stderr, "%lld bytes\n", total);
    return 0;
}
