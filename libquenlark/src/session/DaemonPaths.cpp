/*
 * Works out where the socket and the pid file live and looks after the pid file itself. Socket and
 * pid paths are built from the environment on each call, with nothing cached, so the results agree
 * only while the environment and the current directory stay the same. A caller makes the socket
 * path absolute first, derives the pid path from it, writes the file, and passes the same path
 * again for removal.
 */
#include "DaemonPaths.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::session::paths {

namespace {
std::string envOrEmpty(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string baseDirectory() {
    std::string home = envOrEmpty("HOME");
    return home.empty() ? std::string("/tmp") : home;
}
} // namespace

std::string join(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string out(a);
    bool aSlash = out.back() == '/';
    bool bSlash = b.front() == '/';
    // With a slash on both sides one is dropped, with none one is added: "/run/" and "/x" give
    // "/run/x", as do "/run" and "x".
    if (aSlash && bSlash)
        b.remove_prefix(1);
    else if (!aSlash && !bSlash)
        out.push_back('/');
    out += b;
    return out;
}

std::string defaultSocketPath() {
    std::string runtime = envOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return join(runtime, "quenlark-sessions.sock");
    return join(join(baseDirectory(), ".quenlark"), "sessions.sock");
}

std::string pidPath() { return join(join(baseDirectory(), ".quenlark"), "session-daemon.pid"); }

std::string pidPathFor(const std::string &socketPath) {
    // A comparison of texts, so the default path is made absolute too; a relative socketPath would
    // not match it and would get a hashed name.
    if (socketPath == absolute(defaultSocketPath()))
        return pidPath();
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a, 64 bits
    for (unsigned char c : socketPath) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = "session-daemon-";
    // Takes the highest four bits first and goes down to shift 0, which gives 16 digits with
    // leading zeros kept, so the names all have one length.
    for (int shift = 60; shift >= 0; shift -= 4)
        name.push_back(digits[(hash >> shift) & 0xf]);
    name += ".pid";
    return join(join(baseDirectory(), ".quenlark"), name);
}

std::string absolute(std::string_view path) {
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    char cwd[4096];
    // When the current directory cannot be read or does not fit the buffer, the path comes back
    // unchanged and still relative.
    if (!getcwd(cwd, sizeof cwd))
        return std::string(path);
    return join(cwd, path);
}

Result<void> writePidFile(const std::string &path) {
    auto slash = path.rfind('/');
    // A file directly under the root, such as "/x.pid", has its slash at 0 and needs no directory
    // made.
    if (slash != std::string::npos && slash > 0) {
        std::string dir = path.substr(0, slash);
        // Only the last directory level is created; its parent must exist already. EEXIST is the
        // normal case after the first run.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return failErrno(errno);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failErrno(errno);
    // An existing file keeps its mode through O_CREAT; the pid file is private either way.
    fchmod(fd, 0600);
    std::string text = std::to_string(getpid()) + "\n";
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close can change it. A write that takes nothing becomes EIO,
            // since trying again could loop forever.
            int err = n < 0 ? errno : EIO;
            close(fd);
            return failErrno(err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
    return {};
}

void removePidFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[32];
    ssize_t n = read(fd, text, sizeof text);
    close(fd);
    // The whole content is compared, newline included, so process 123 does not take a file holding
    // 1234 for its own, and a file since rewritten by another daemon stays.
    if (n > 0 && std::string_view(text, static_cast<std::size_t>(n)) == std::to_string(getpid()) + "\n")
        unlink(path.c_str());
}

} // namespace quenlark::session::paths
