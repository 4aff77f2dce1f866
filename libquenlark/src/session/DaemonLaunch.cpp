#include "DaemonLaunch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quenlark::session {

Result<void> launchDaemonDetached(const DaemonCommand &command, const std::string &socketPath) {
    // Everything the children use is made here: between fork and exec they call only
    // async-signal-safe functions.
    const std::string socketFlag = "--socket";
    char *const argv[] = {const_cast<char *>(command.program.c_str()), const_cast<char *>(socketFlag.c_str()),
                          const_cast<char *>(socketPath.c_str()), nullptr};
    std::vector<char *> envp;
    if (command.environment) {
        for (const std::string &entry : *command.environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
    }
    char *const *const env = command.environment ? envp.data() : environ;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return failErrno(errno);
    sigset_t none;
    sigemptyset(&none);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);

    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(null);
        return failErrno(error);
    }
    if (middle == 0) {
        // A session of its own, then a second fork: the daemon is nobody's child but init's.
        ::setsid();
        const pid_t daemon = ::fork();
        if (daemon != 0)
            _exit(daemon < 0 ? 1 : 0);
        if (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            _exit(127);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &defaults, nullptr); // fails harmlessly for SIGKILL, SIGSTOP and gaps
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv, env);
        _exit(127);
    }
    ::close(null);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR)
            return failErrno(errno);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(Error::SystemResources); // the second fork failed
    return {};
}

} // namespace quenlark::session
