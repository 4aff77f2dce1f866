/*
 * Finds out which program currently runs in the foreground of a terminal and reports it when it
 * changes. A poll asks the terminal for its foreground process group, lets the tracker's memory of
 * the last group filter out repeats and the shell itself, and only then reads /proc for the
 * remaining one. The tracker's state is just those group numbers, and each report is built afresh.
 */
#include "ForegroundTracker.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace quenlark::session {

namespace {

std::vector<std::string> fallbackArgv(const std::string &path) {
    if (path.empty())
        return {};
    return {path};
}

// The executable path of a process, or the empty text.
std::string procPath(pid_t pid) {
    char link[64];
    snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char buf[4096];
    // readlink adds no terminating zero, so the text is built from the returned length.
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    if (n < 1)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // A replaced executable reads as "<path> (deleted)"; the path is still the best name.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

Result<std::string> readWholeFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno);
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            return failErrno(err);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested after appending, so the result may exceed 1 MiB by up to one buffer.
        if (out.size() > (1u << 20)) // ARG_MAX-sized records are the most a process can have
            break;
    }
    close(fd);
    return out;
}

} // namespace

Result<pid_t> terminalForegroundPgrp(int fd) {
    for (;;) {
        pid_t pgid = tcgetpgrp(fd);
        if (pgid >= 0)
            return pgid;
        if (errno == EINTR)
            continue;
        // NotATerminal is kept apart because poll treats it as "nothing to report" rather than as
        // a failure.
        return fail(errno == ENOTTY ? Error::NotATerminal : Error::Unexpected);
    }
}

std::vector<std::string> parseArgumentRecord(std::string_view record, const std::string &path) {
    std::vector<std::string> args;
    std::size_t pos = 0;
    while (pos < record.size()) {
        // Skips runs of zero bytes, so empty arguments disappear: "ls", "" and "-l" come out as
        // "ls" and "-l". A last argument without its zero byte is still taken.
        while (pos < record.size() && record[pos] == '\0')
            ++pos;
        if (pos >= record.size())
            break;
        std::size_t end = record.find('\0', pos);
        if (end == std::string_view::npos)
            end = record.size();
        args.emplace_back(record.substr(pos, end - pos));
        pos = end;
    }
    if (args.empty())
        return fallbackArgv(path);
    return args;
}

Result<ProcessInfo> resolveProcessInfo(pid_t pid) {
    std::string path = procPath(pid);
    auto record = readWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    // An unreadable executable link is tolerated, since the arguments can stand in for it, but
    // without the argument record the lookup fails.
    if (!record)
        return std::unexpected(record.error());
    ProcessInfo info;
    info.pid = pid;
    info.argv = parseArgumentRecord(*record, path);
    // The real path is preferred to the first argument, which a process may set freely.
    // "/usr/bin/vim" gives the name "vim"; with neither available, the name becomes "pid-" and the
    // number.
    std::string executable = !path.empty() ? path : (!info.argv.empty() ? info.argv.front() : std::string());
    if (!executable.empty()) {
        auto slash = executable.rfind('/');
        info.comm = slash == std::string::npos ? executable : executable.substr(slash + 1);
    }
    if (info.comm.empty())
        info.comm = "pid-" + std::to_string(pid);
    return info;
}

bool ForegroundTracker::shouldEmitForPgid(pid_t pgid) {
    if (pgid <= 0)
        return false;
    if (m_lastPgid && *m_lastPgid == pgid)
        return false;
    // Recorded even for the shell, so a program that returns after the shell counts as new. With
    // shell group 100, polls seeing 100, 200, 200, 100, 200 answer false, true, false, false,
    // true.
    m_lastPgid = pgid;
    return pgid != m_shellPgid;
}

Result<std::optional<ProcessInfo>> ForegroundTracker::poll(int masterFd) {
    auto pgid = terminalForegroundPgrp(masterFd);
    if (!pgid) {
        if (pgid.error() == Error::NotATerminal)
            return std::optional<ProcessInfo>();
        return std::unexpected(pgid.error());
    }
    if (!shouldEmitForPgid(*pgid))
        return std::optional<ProcessInfo>();
    // A group's number is the pid of its leader, so that process is looked up. The group is
    // already recorded by now, so a failed lookup is reported once and not repeated while the
    // group stays in front.
    auto info = resolveProcessInfo(*pgid);
    if (!info)
        return std::unexpected(info.error());
    return std::optional<ProcessInfo>(std::move(*info));
}

} // namespace quenlark::session
