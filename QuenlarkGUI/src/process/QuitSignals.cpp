/*
 * Turns termination signals into a normal quit: the handler writes a byte to a socket pair, and a
 * notifier in the event loop reads it and calls quit.
 */
#include "process/QuitSignals.h"

#include "process/ProcessThreadPool.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quenlark {

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t quitting = 0;

constexpr int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onQuitSignal(int number) {
    if (quitting) {
        // Asked again while quitting: the default action, now.
        std::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    quitting = 1;
    // write may be called from a signal handler; Qt's quit may not.
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals(QCoreApplication &app) {
    if (signalPipe[0] >= 0)
        return;
    // Non-blocking, so the handler cannot hang and the draining read loop ends once empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    // However the pool came to be, a quit by signal ends and reaps every child.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { shutdownChildProcesses(); });
    // Handlers go in last, when the sockets and notifier they rely on exist.
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : quitSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace Quenlark
