/*
 * Turns stop signals into bytes on a non-blocking pipe; the handler relies on the write end and
 * the daemon's pid, so both are stored before it is installed.
 */
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace quenlark::session {

namespace {

int g_stopWrite = -1;
pid_t g_daemonPid = 0;

void stopHandler(int sig) {
    if (getpid() != g_daemonPid) {
        signal(sig, SIG_DFL);
        // The signal is blocked while its handler runs, so this one takes effect on return.
        raise(sig);
        return;
    }
    int saved = errno;
    (void)!write(g_stopWrite, "s", 1); // a full pipe already holds a request
    errno = saved;
}

} // namespace

int installStopSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_stopWrite = fds[1];
    g_daemonPid = getpid();
    struct sigaction sa {};
    sa.sa_handler = stopHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    return fds[0];
}

} // namespace quenlark::session
