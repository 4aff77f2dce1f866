/*
 * Builds the environment that child processes get by running a login shell, parsing what its env
 * prints and rebuilding PATH around the result. childProcessEnvironment chooses the shell and asks
 * loginShellEnvironment, which answers from the cache or calls loadLoginShellEnvironment with the
 * mutex released. The cache, its condition variable and its generation counter are shared between
 * threads, so that matching requests join one run and a clear keeps older runs from being stored.
 * resolveExecutablePath and runProcessSync start from the same environment when their caller gives
 * none.
 */
#include "process/LoginShellEnvironment.h"

#include "foundation/CategoryLogger.h"
#include "foundation/GatewayJson.h"
#include "process/ChildProcess.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace Quenlark {

namespace {

struct Cache {
    std::mutex mutex;
    std::condition_variable loaded;
    // The captures kept, newest first: one per shell and the environment it
    // was run with, so a changed default shell or a changed environment of
    // our own (XDG_DATA_HOME, a login variable) is captured anew.
    struct Entry {
        std::string shell;
        Environment base;
        Environment environment;
    };
    // Counts captures by when they were stored: a hit does not move an entry forward, so a fifth
    // capture drops the one stored longest ago.
    static constexpr std::size_t maxEntries = 4;
    std::vector<Entry> entries;
    // Call with the mutex held. The pointer leads into the vector and dies with its next change,
    // so copy the environment before unlocking.
    const Entry *find(const std::string &shell, const Environment &base) const {
        for (const auto &entry : entries)
            if (entry.shell == shell && entry.base == base)
                return &entry;
        return nullptr;
    }
    // The shell being run for its environment, with the environment it was
    // given and the generation it began in.
    struct Run {
        std::string shell;
        Environment base;
        uint64_t generation = 0;
    };
    // One slot for the latest run. A run begun for another shell or environment takes it over, and
    // callers that waited on the earlier one then look in the cache and, if nothing is there, run
    // the shell themselves.
    std::optional<Run> running;
    uint64_t generation = 0; // counts clears: a run begun before one stores nothing
};

Cache &cache() {
    static Cache instance;
    return instance;
}

std::mutex toolDirectoryMutex;
// Kept apart from the value below so that an override of nullopt can mean "no tool directory"
// rather than "no override".
bool toolDirectoryOverridden = false;
std::optional<std::string> toolDirectoryOverride;

bool isDirectory(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Drops empty parts, so "/a::/b:" gives "/a" and "/b". The loop condition admits start == size,
// which lets a trailing colon or an empty value end through the break.
std::vector<std::string> splitPath(const std::string &value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto colon = value.find(':', start);
        const auto end = colon == std::string::npos ? value.size() : colon;
        if (end > start)
            parts.push_back(value.substr(start, end - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return parts;
}

std::string joinPath(const std::vector<std::string> &parts) {
    std::string joined;
    for (const auto &part : parts) {
        if (!joined.empty())
            joined += ':';
        joined += part;
    }
    return joined;
}

void logWarning(std::string_view message, const LogMetadata &metadata) {
    CategoryLogger::terminal().log(LogLevel::warning, message, metadata);
}

} // namespace

const std::vector<std::string> &defaultPathDirectories() {
    static const std::vector<std::string> directories = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin",
                                                         "/usr/sbin",         "/sbin"};
    return directories;
}

std::optional<std::string> passwdLoginShell() {
    passwd entry{};
    passwd *result = nullptr;
    // The strings in entry point into this buffer, so the shell is copied out before it goes. A
    // record too large for it makes the call fail and counts as no login shell.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return std::nullopt;
    if (!entry.pw_shell || !*entry.pw_shell)
        return std::nullopt;
    return std::string(entry.pw_shell);
}

Environment processEnvironment() {
    Environment environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        // Only the first "=" divides name and value: "A=b=c" stores "b=c" under A.
        const char *equals = std::strchr(*entry, '=');
        if (!equals || equals == *entry)
            continue;
        environment[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = std::string(equals + 1);
    }
    return environment;
}

std::optional<std::string> applicationToolDirectory() {
    {
        std::lock_guard lock(toolDirectoryMutex);
        if (toolDirectoryOverridden)
            return toolDirectoryOverride;
    }
    // QUENLARK_TOOLS_DIR names the tool directory of an installation whose
    // tools do not sit beside the executable (scripts/demo points it at the
    // stand-ins, which the login shell's PATH does not hold).
    if (const char *configured = std::getenv("QUENLARK_TOOLS_DIR");
        configured && configured[0] == '/' && isDirectory(configured))
        return std::string(configured);
    // applicationDirPath needs an application object, so without one there is no directory beside
    // the executable to offer.
    if (!QCoreApplication::instance())
        return std::nullopt;
    const std::string directory = QCoreApplication::applicationDirPath().toStdString() + "/bin";
    if (isDirectory(directory))
        return directory;
    return std::nullopt;
}

void setApplicationToolDirectory(std::optional<std::string> directory) {
    std::lock_guard lock(toolDirectoryMutex);
    toolDirectoryOverridden = true;
    toolDirectoryOverride = std::move(directory);
}

void useDefaultApplicationToolDirectory() {
    std::lock_guard lock(toolDirectoryMutex);
    toolDirectoryOverridden = false;
    toolDirectoryOverride.reset();
}

// The choice of shell falls through in steps: an explicit path that is empty or relative after
// trimming is ignored, not reported. An absolute one is taken without an executable test; if it
// cannot be launched, the capture falls back to base, and SHELL still names it.
Environment childProcessEnvironment(const std::optional<std::string> &shell, const Environment &base, bool forceRefresh,
                                    const std::optional<std::vector<std::string>> &pathPrefix) {
    std::string chosen;
    if (shell) {
        const std::string explicitShell = trimmed(*shell);
        if (!explicitShell.empty() && explicitShell.front() == '/')
            chosen = explicitShell;
    }
    const auto loginShell = passwdLoginShell();
    if (chosen.empty()) {
        if (auto resolved = resolveDefaultShellPath(storedDefaultShellPath(), base, loginShell))
            chosen = *resolved;
    }
    if (chosen.empty()) {
        // The account's shell, SHELL, then bash and sh: the Linux fallbacks.
        std::vector<std::optional<std::string>> fallbacks = {loginShell};
        const auto shellVariable = base.find("SHELL");
        fallbacks.push_back(shellVariable == base.end() ? std::nullopt : std::optional(shellVariable->second));
        fallbacks.emplace_back("/bin/bash");
        for (const auto &candidate : fallbacks) {
            if (!candidate)
                continue;
            const std::string path = trimmed(*candidate);
            if (!path.empty() && path.front() == '/' && isExecutableFile(path)) {
                chosen = path;
                break;
            }
        }
    }
    // Taken without a test, so a shell is set from here on whatever the account and the
    // environment hold.
    if (chosen.empty())
        chosen = "/bin/sh";

    Environment environment = loginShellEnvironment(chosen, base, forceRefresh);
    environment["SHELL"] = chosen;

    // Order is priority, since the first occurrence of a directory is the one kept. With prefix
    // "/t" and captured PATH "/usr/bin:rel:/t" the result is
    // "/t:/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin". A prefix that is given
    // but empty leaves the tool directory out.
    std::vector<std::string> entries;
    if (pathPrefix)
        entries = *pathPrefix;
    else if (auto toolDirectory = applicationToolDirectory())
        entries.push_back(*toolDirectory);
    const auto path = environment.find("PATH");
    const auto captured = splitPath(path != environment.end() ? path->second : joinPath(defaultPathDirectories()));
    entries.insert(entries.end(), captured.begin(), captured.end());
    entries.insert(entries.end(), defaultPathDirectories().begin(), defaultPathDirectories().end());

    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto &entry : entries) {
        std::string directory = trimmed(entry);
        // Relative entries would make lookups depend on the working directory.
        if (directory.empty() || directory.front() != '/' || !seen.insert(directory).second)
            continue;
        kept.push_back(std::move(directory));
    }
    environment["PATH"] = joinPath(kept);
    return environment;
}

Environment loginShellEnvironment(const std::string &shell, const Environment &base, bool forceRefresh) {
    std::unique_lock lock(cache().mutex);
    // Reads the cache, so call it with the lock held; as the wait's predicate it is. Comparing
    // generations makes a run begun before a clear count as not running.
    const auto runningNow = [&] {
        const auto &run = cache().running;
        return run && run->shell == shell && run->generation == cache().generation && run->base == base;
    };
    // A forced refresh skips both the wait and the lookup, but its result is still stored for
    // others below.
    if (!forceRefresh) {
        // Callers that ask while the same shell is being run with the same
        // environment (the start-up's first processes, from several threads)
        // take its result instead of running it again; a clear meanwhile
        // sends them to run it anew.
        cache().loaded.wait(lock, [&] { return !runningNow(); });
        if (const auto *entry = cache().find(shell, base))
            return entry->environment;
    }
    // Read under the same lock that publishes the run, so a clear at any later moment shows as a
    // changed number when the result is about to be stored.
    const uint64_t generation = cache().generation;
    cache().running = Cache::Run{shell, base, generation};
    // The shell may take seconds; holding the mutex meanwhile would block callers whose
    // environment is already cached, and clearLoginShellCache too.
    lock.unlock();
    // Whatever happens, the waiters are let go (to run it themselves if no result was stored).
    struct LoadingDone {
        const std::string &shell;
        uint64_t generation;
        ~LoadingDone() {
            std::lock_guard done(cache().mutex);
            // The slot may by now belong to a run for another shell or a later generation, which
            // must stay marked as running.
            const auto &run = cache().running;
            if (run && run->shell == shell && run->generation == generation)
                cache().running.reset();
            cache().loaded.notify_all();
        }
    } loadingDone{shell, generation};
    Environment environment = loadLoginShellEnvironment(shell, base);
    if (environment.empty())
        environment = base;
    // Needed because base, or the shell's own start-up files, may name a different SHELL.
    environment["SHELL"] = shell;
    lock.lock();
    // After a clear the result is returned to this caller but not stored. A failed capture arrives
    // here as base and is stored like any other, so it is served until a forced refresh, a clear
    // or newer entries displace it.
    if (cache().generation == generation) {
        auto &entries = cache().entries;
        // A forced refresh may find an older capture under the same key; removing it keeps one
        // entry per shell and base.
        std::erase_if(entries, [&](const Cache::Entry &entry) { return entry.shell == shell && entry.base == base; });
        entries.insert(entries.begin(), Cache::Entry{shell, base, environment});
        if (entries.size() > Cache::maxEntries)
            entries.pop_back();
    }
    // loadingDone is destroyed before lock and takes the same mutex, so returning with the lock
    // held would deadlock. The entry is stored by then, and the waiters it wakes find it.
    lock.unlock();
    return environment;
}

Environment loadLoginShellEnvironment(const std::string &shell, const Environment &base) {
    ChildProcess::Options options;
    options.executable = shell;
    // The first argument is argv[0]. "-l" and "-i" make the shell read both its login and its
    // interactive start-up files, as PATH changes may sit in either.
    options.arguments = {shell, "-l", "-i", "-c", "env"};
    options.environment = base;
    options.environment["SHELL"] = shell;
    options.stderrMode = ChildProcess::StderrMode::discard;
    options.ownProcessGroup = false;

    ChildProcess child;
    if (auto error = ChildProcess::start(options, child)) {
        logWarning("Failed to launch login shell for environment",
                   {{"shell", shell}, {"error", std::strerror(*error)}});
        return base;
    }
    // One deadline covers reading and waiting together, so the two cannot add up to 16 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    std::string out;
    std::string ignored;
    // Read before waiting: a child blocked on a full pipe would never exit.
    const bool drained = child.readOutputs(out, ignored, deadline);
    auto exit = child.wait(deadline);
    if (!drained || !exit) {
        // SIGTERM gets one second to work, then SIGKILL follows. The last wait has no limit and
        // reaps the child.
        child.signal(SIGTERM);
        if (!child.wait(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
            child.signal(SIGKILL);
            child.wait();
        }
        logWarning("Timed out loading login shell environment", {{"shell", shell}});
        return base;
    }
    const int status = exit->code;
    if (exit->signaled || status != 0) {
        logWarning("Login shell environment exited non-zero", {{"shell", shell}, {"status", std::to_string(status)}});
        return base;
    }
    if (!isValidUtf8(out))
        return base;
    Environment parsed = parseEnvironmentOutput(out);
    return parsed.empty() ? base : parsed;
}

// Splits each line at its first "=", so "A=1\nB=x=y\n" gives A "1" and B "x=y". The empty line
// after the final newline has no "=" and is skipped.
Environment parseEnvironmentOutput(const std::string &text) {
    Environment environment;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto newline = text.find('\n', start);
        const auto end = newline == std::string::npos ? text.size() : newline;
        const std::string_view line(text.data() + start, end - start);
        const auto equals = line.find('=');
        if (equals != std::string_view::npos && equals > 0)
            environment[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        if (newline == std::string::npos)
            break;
        start = newline + 1;
    }
    return environment;
}

std::optional<std::string> resolveExecutablePath(const std::string &name, const std::optional<Environment> &environment,
                                                 const std::vector<std::string> &extraDirectories) {
    if (name.empty())
        return std::nullopt;
    // A name with a slash is returned as given, so a relative one stays relative to the working
    // directory.
    if (name.find('/') != std::string::npos) {
        struct stat info {};
        if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.c_str(), X_OK) == 0)
            return name;
        return std::nullopt;
    }
    // Reached for bare names only; without a given environment this may run the login shell and
    // block for its capture.
    const Environment env = environment ? *environment : childProcessEnvironment(std::nullopt, processEnvironment());
    std::vector<std::string> directories;
    if (const auto path = env.find("PATH"); path != env.end())
        directories = splitPath(path->second);
    directories.insert(directories.end(), extraDirectories.begin(), extraDirectories.end());
    // The first match wins, so extraDirectories serve only names that PATH lacks. A repeated
    // directory is tested once.
    std::set<std::string> seen;
    for (const auto &directory : directories) {
        if (!seen.insert(directory).second)
            continue;
        const std::string candidate = directory + (directory.ends_with('/') ? "" : "/") + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

ProcessRunResult runProcessSync(const std::string &executablePath, const std::vector<std::string> &arguments,
                                const std::optional<Environment> &environment) {
    ChildProcess::Options options;
    options.executable = executablePath;
    // argv[0] is the program's path; the caller's arguments follow it.
    options.arguments.push_back(executablePath);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment ? *environment : childProcessEnvironment(std::nullopt, processEnvironment());

    ChildProcess child;
    if (auto error = ChildProcess::start(options, child))
        return {127, {}, std::strerror(*error)};
    ProcessRunResult result;
    std::string out;
    std::string err;
    // Both outputs are drained before the wait, so a child that writes much cannot stall on a full
    // pipe.
    child.readOutputs(out, err);
    const auto exit = child.wait();
    result.status = exit ? exit->code : 127;
    // Output that is not valid UTF-8 becomes empty text, while the status is kept.
    result.stdoutText = isValidUtf8(out) ? std::move(out) : std::string();
    result.stderrText = isValidUtf8(err) ? std::move(err) : std::string();
    return result;
}

void clearLoginShellCache() {
    std::lock_guard lock(cache().mutex);
    cache().entries.clear();
    // Makes current waiters see their run as outdated; the notification wakes them to start anew
    // instead of waiting for it to end.
    ++cache().generation;
    cache().loaded.notify_all();
}

} // namespace Quenlark
