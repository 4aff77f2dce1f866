/*
 * Lets a command-line tool run its handler under a failure scenario chosen by the environment, and
 * keeps its state in JSON files below the working directory. runStandin is the outer frame:
 * applyScenario logs the call and may answer it alone; otherwise the handler runs, and a Failure
 * it throws becomes a message on standard error and an exit status. State passes through
 * withState, which holds a file lock from reading to replacing the file. activeScenario is empty
 * until applyScenario has accepted a scenario, so it means something only after that call.
 */
#include "StandinSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// An unset variable and an empty one look the same to callers.
std::string environmentValue(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string currentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// Loops because write may take only part: if 4096 of 16384 bytes go out, 12288 remain. It bypasses
// std::cout, so text still buffered there comes out later.
void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The rest is dropped and the caller is not told.
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void logArgv(const std::string &tool, int argc, char **argv) {
    const std::string path = environmentValue("QUENLARK_STANDIN_ARGV_LOG");
    if (path.empty())
        return;
    nlohmann::json words = nlohmann::json::array();
    for (int i = 1; i < argc; ++i)
        words.push_back(argv[i]);
    // Arguments may hold bytes that are not UTF-8; a strict dump would throw on them, so they are
    // replaced.
    const std::string line = nlohmann::json{{"tool", tool}, {"argv", words}, {"cwd", currentDirectory()}}.dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n";
    // O_APPEND keeps concurrent runs' lines whole.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, line.data(), line.size());
        ::close(fd);
    }
}

} // namespace

// Null means the option was not given, unlike an empty value from "--name=". The pointer refers
// into the map and lives no longer than this object.
const std::string *ParsedArgs::option(const std::string &name) const {
    const auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

ParsedArgs parseArgs(const std::vector<std::string> &words, const std::set<std::string> &valueOptions,
                     const std::set<std::string> &flagOptions, std::size_t positionalCount, const std::string &usage) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // A lone "-" is a positional, while "-5" is looked up as an option.
        if (word.size() > 1 && word.starts_with("-")) {
            const auto equals = word.find('=');
            // Without "=" the whole word is the name. "--a=b=c" splits at the first one, giving
            // "--a" and "b=c".
            const std::string name = word.substr(0, equals);
            if (valueOptions.contains(name)) {
                if (equals != std::string::npos) {
                    parsed.options[name] = word.substr(equals + 1);
                } else {
                    if (i + 1 >= words.size())
                        throw Failure{2, "option " + name + " needs a value\nusage: " + usage};
                    // The next word is taken even if it begins with a dash, and the loop skips it.
                    // When an option is repeated, the last value wins.
                    parsed.options[name] = words[++i];
                }
            } else if (flagOptions.contains(word)) {
                parsed.flags.insert(word);
            } else {
                // Flags are matched by the whole word, so a flag written with "=1" ends here too.
                throw Failure{2, "unknown option " + word + "\nusage: " + usage};
            }
        } else {
            parsed.positionals.push_back(word);
        }
    }
    if (parsed.positionals.size() != positionalCount)
        throw Failure{2, "expected " + std::to_string(positionalCount) + " argument(s)\nusage: " + usage};
    return parsed;
}

namespace {
// The scenario of this run, once applyScenario has checked the word filter.
std::string currentScenario;
} // namespace

const std::string &activeScenario() { return currentScenario; }

// True means the scenario was the whole answer and the tool ends with exitStatus; false means the
// handler still runs, perhaps after a delay or a warning.
bool applyScenario(const std::string &tool, int argc, char **argv, int &exitStatus) {
    logArgv(tool, argc, argv);
    const std::string scenario = environmentValue("QUENLARK_STANDIN_SCENARIO");
    exitStatus = 0;
    if (scenario.empty())
        return false;
    // The filter must equal one whole argument: "up" matches the word "up" but not "upper".
    // Without a match activeScenario stays empty.
    if (const std::string only = environmentValue("QUENLARK_STANDIN_SCENARIO_ONLY");
        !only.empty() && std::find(argv + 1, argv + argc, only) == argv + argc)
        return false;
    currentScenario = scenario;
    // Engine faults that the runtime methods answer themselves.
    if (scenario == "busy" || scenario == "unsupported" || scenario == "network" || scenario == "diff-too-large")
        return false;
    if (scenario == "fail-stderr") {
        std::cerr << "  " << tool << ": scenario failure on purpose  \n";
        exitStatus = 2;
        return true;
    }
    if (scenario == "fail-silent") {
        exitStatus = 2;
        return true;
    }
    if (scenario == "signal") {
        // Death by a signal skips the flushing done at a normal exit, so buffered output is
        // written first.
        std::fflush(nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::raise(SIGTERM);
        // Reached only when the signal did not end the process, for example because it is blocked.
        exitStatus = 1;
        return true;
    }
    if (scenario == "flood") {
        // Both pipes at once, in alternating chunks: a reader that drains one
        // pipe before the other stalls us.
        std::size_t total = 4u << 20;
        if (auto bytes = environmentValue("QUENLARK_STANDIN_FLOOD_BYTES"); !bytes.empty())
            total = std::strtoull(bytes.c_str(), nullptr, 10);
        const std::string chunk(16384, 'x');
        const std::string errChunk(16384, 'e');
        writeAll(STDOUT_FILENO, "\"", 1);
        // The last chunk is cut to fit: a total of 40000 gives 16384, 16384 and 7232 bytes on each
        // pipe. The quotes and newline on standard output come on top.
        for (std::size_t written = 0; written < total; written += chunk.size()) {
            const std::size_t n = std::min(chunk.size(), total - written);
            writeAll(STDOUT_FILENO, chunk.data(), n);
            writeAll(STDERR_FILENO, errChunk.data(), n);
        }
        writeAll(STDOUT_FILENO, "\"\n", 2);
        return true;
    }
    if (scenario == "slow") {
        int delay = 1500;
        if (auto ms = environmentValue("QUENLARK_STANDIN_DELAY_MS"); !ms.empty())
            delay = std::atoi(ms.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return false;
    }
    if (scenario == "hang") {
        // An engine that never answers: it waits until it is killed.
        for (;;)
            ::pause();
    }
    if (scenario == "endless-line") {
        // Output that never ends a line, for as long as anyone reads it.
        const std::string chunk(65536, 'x');
        for (;;)
            writeAll(STDOUT_FILENO, chunk.data(), chunk.size()); // ends with SIGPIPE
    }
    if (scenario == "non-utf8-stdout") {
        const char bytes[] = "bad \xff\xfe bytes\n";
        // Written raw, since printJson would replace the bad bytes; the -1 leaves out the
        // terminating zero.
        writeAll(STDOUT_FILENO, bytes, sizeof bytes - 1);
        return true;
    }
    if (scenario == "non-utf8-stderr") {
        const char bytes[] = "bad \xff\xfe bytes\n";
        writeAll(STDERR_FILENO, bytes, sizeof bytes - 1);
        exitStatus = 3;
        return true;
    }
    if (scenario == "ok-false") {
        // The exit status stays 0, so the refusal shows only in the reply.
        printJson({{"ok", false}, {"error", "stand-in refused the request"}});
        return true;
    }
    if (scenario == "empty")
        return true;
    if (scenario == "stderr-warning") {
        std::cerr << "warning: stand-in warning on standard error\n";
        return false;
    }
    std::cerr << tool << ": unknown scenario " << scenario << "\n";
    exitStatus = 2;
    return true;
}

std::string projectDirectory() {
    const std::string directory = currentDirectory() + "/.quenlark";
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw Failure{1, "no .quenlark project in " + currentDirectory()};
    return directory;
}

// Returns the state as update left it. The update must not call withState for the same file: the
// second open would wait for a lock its own process holds.
nlohmann::json withState(const std::string &fileName, const std::function<nlohmann::json()> &seed,
                         const std::function<void(nlohmann::json &)> &update) {
    const std::string directory = projectDirectory();
    const std::string path = directory + "/" + fileName;
    // The lock has its own file because the rename below puts a new file in the state's place, and
    // a lock on the old one would no longer keep others out.
    const std::string lockPath = path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        throw Failure{1, "cannot open " + lockPath + ": " + std::strerror(errno)};
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    nlohmann::json state;
    {
        std::ifstream in(path);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            // Text that does not parse gives a discarded value instead of an exception, and is
            // then seeded like a missing file.
            state = nlohmann::json::parse(text.str(), nullptr, false);
        }
    }
    if (state.is_discarded() || !state.is_object())
        state = seed();
    // Taken after seeding, so a call that changes nothing writes nothing. The file's modification
    // time then stays put, which databasePath relies on to keep its database.
    const nlohmann::json before = state;
    try {
        update(state);
    } catch (...) {
        ::close(lockFd);
        throw;
    }
    if (state != before) {
        const std::string temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << state.dump(2) << "\n";
        }
        ::rename(temporary.c_str(), path.c_str());
    }
    ::close(lockFd);
    return state;
}

// Wall-clock time, because the values are stored and compared by later processes.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void pauseWhileOutputIsRead(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        // Worked out anew each round, since a signal can end poll early.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // The write end of a pipe whose reader closed it reports an error.
        pollfd output{STDOUT_FILENO, 0, 0};
        // With no events requested, poll wakes only for error states, not because the pipe can be
        // written.
        const int ready = ::poll(&output, 1, static_cast<int>(left.count()));
        if (ready > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)))
            throw Failure{1, "standard output closed"};
        // If poll itself fails, the rest of the pause is slept without watching the reader.
        if (ready < 0 && errno != EINTR)
            return std::this_thread::sleep_until(until);
    }
}

void printJson(const nlohmann::json &value) {
    std::cout << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

int runStandin(const std::string &tool, int argc, char **argv,
               const std::function<void(const std::vector<std::string> &)> &handler) {
    int status = 0;
    if (applyScenario(tool, argc, argv, status))
        return status;
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        handler(words);
    } catch (const Failure &failure) {
        // Puts output printed before the failure ahead of the message when both streams share a
        // destination.
        std::cout.flush();
        std::cerr << tool << ": " << failure.message << "\n";
        return failure.status;
    } catch (const std::exception &error) {
        std::cerr << tool << ": " << error.what() << "\n";
        return 1;
    }
    std::cout.flush();
    return 0;
}

} // namespace standin
