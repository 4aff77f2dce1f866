// Throughput of `cat` of a large file inside a terminal session, drained by a host pty, through:
// a bare pty (the limit), quenlark-session-connect attached to a daemon session, dtach and
// tmux; and the attach latency of a session holding 256 KB of scrollback.
//
//   session_bench [--megabytes N] [--attaches N] [--rounds N] [--compare CONNECT_BINARY]
//                 [--idle N,M,...] [--idle-seconds S] [--daemon DAEMON_BINARY]
//                 [--compare-daemon DAEMON_BINARY]
//   (--attaches 0: throughput alone; --megabytes 0: no throughput)
//
// --idle adds the CPU the daemon takes while it holds N idle sessions (a shell at its prompt),
// detached and attached (each by quenlark-session-connect in a pty of the bench's), over S
// seconds, beside a tmux server holding N idle windows in the same run. --daemon runs another
// build of the daemon on every path (a "before"); --compare-daemon adds a throughput path of
// the attach client with another build of the daemon.
//
// Every round times each path once, starting at a different path each round so a load that
// changes during a run falls on all of them; the summary gives each path's median ratio to the
// bare pty of the same round. --compare adds another build of the attach client (a "before").
//
// The bench is a child subreaper, so the daemons its paths start (dtach's master, tmux's server,
// the session daemon) stay its descendants; after each path, and on every exit, it ends whatever
// is left of them by pid. Waits for a prompt or a daemon grow with the machine's load.
#include "FdPassing.h"
#include "Pty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace quenlark::session;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

extern char **environ;

namespace {

std::string g_dir;
std::string g_daemonBin = QUENLARK_DAEMON_BIN;
int g_run = 0; // numbers each run's sockets, so no run meets an earlier one's

std::string socketPath(const char *name) { return g_dir + "/" + name + std::to_string(++g_run) + ".sock"; }

// The one-minute load average per core, at least 1: waits for a process to come up or go away
// are this many times their quiet length.
double loadFactor() {
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return 1;
    return std::max(1.0, load / static_cast<double>(std::max(1u, std::thread::hardware_concurrency())));
}

template <class Duration> Clock::duration scaled(Duration quiet) {
    return std::chrono::duration_cast<Clock::duration>(quiet * loadFactor());
}

// A file of /proc; empty when the process went away meanwhile (reading the file of a process that
// has just ended fails, and a stream reading it throws).
std::string readProcFile(const std::string &path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// Live (not yet reaped) descendants of this process, from /proc.
std::vector<pid_t> descendants() {
    std::vector<std::pair<pid_t, pid_t>> parents; // pid, parent
    std::vector<pid_t> zombies;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = text.rfind(')');
            if (close == std::string::npos || close + 4 >= text.size())
                continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(text.c_str() + close + 2, "%c %d", &state, &parent) != 2)
                continue;
            parents.emplace_back(pid, parent);
            if (state == 'Z')
                zombies.push_back(pid);
        }
        closedir(proc);
    }
    std::vector<pid_t> found, todo{getpid()};
    while (!todo.empty()) {
        const pid_t at = todo.back();
        todo.pop_back();
        for (auto [pid, parent] : parents) {
            if (parent != at)
                continue;
            todo.push_back(pid);
            if (std::find(zombies.begin(), zombies.end(), pid) == zombies.end())
                found.push_back(pid);
        }
    }
    return found;
}

// Ends every descendant: SIGTERM, then SIGKILL for what is left after a grace, reaping as they go.
// Returns how many were left running after the SIGKILL's grace.
std::size_t endDescendants() {
    for (int sig : {SIGTERM, SIGKILL}) {
        for (pid_t pid : descendants())
            kill(pid, sig);
        const auto deadline = Clock::now() + scaled(3s);
        while (Clock::now() < deadline) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            if (descendants().empty())
                return 0;
            std::this_thread::sleep_for(20ms);
        }
    }
    const std::vector<pid_t> left = descendants();
    for (pid_t pid : left)
        std::fprintf(stderr, "session_bench: process %d is still running\n", static_cast<int>(pid));
    return left.size();
}

[[noreturn]] void die(const std::string &why) {
    std::fprintf(stderr, "session_bench: %s\n", why.c_str());
    endDescendants();
    if (!g_dir.empty())
        std::system(("rm -rf " + g_dir).c_str());
    std::exit(1);
}

// Drains a host pty until `marker` appears; returns the bytes drained, or nothing at the deadline.
std::optional<std::size_t> drainUntil(Pty &host, std::string_view marker, std::chrono::seconds timeout) {
    static char buf[1 << 16];
    std::string tail;
    std::size_t total = 0;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        struct pollfd p {
            host.master(), POLLIN, 0
        };
        if (poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = read(host.master(), buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        total += static_cast<std::size_t>(n);
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        std::string window = tail + std::string(chunk.substr(0, std::min<std::size_t>(chunk.size(), 64)));
        if (window.find(marker) != std::string::npos || chunk.find(marker) != std::string_view::npos)
            return total;
        tail = std::string(chunk.substr(chunk.size() - std::min<std::size_t>(chunk.size(), 64)));
    }
    return std::nullopt;
}

std::unique_ptr<Pty> hostRun(const std::string &command) {
    SpawnOptions o;
    o.shell = "/bin/sh";
    o.command = command;
    o.rows = 50;
    o.cols = 200;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    o.env = env;
    auto pty = Pty::spawn(o);
    if (!pty)
        die("cannot start host pty: " + std::string(errorName(pty.error())));
    return std::move(*pty);
}

void stopHost(Pty &host) {
    host.terminate();
    for (int i = 0; i < 100 && !host.reapExited(); ++i)
        std::this_thread::sleep_for(10ms);
    host.kill();
    for (int i = 0; i < 100 && !host.reapExited(); ++i)
        std::this_thread::sleep_for(10ms);
}

// CPU time (user + system) a process has used so far, from /proc.
double cpuSeconds(pid_t pid) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double g_relayCpuSeconds = 0;

// Waits for the session's prompt, types the cat command and times it to the end marker.
double timeCat(Pty &host, const std::string &file, const char *name) {
    if (!drainUntil(host, "READY> ", std::chrono::ceil<std::chrono::seconds>(scaled(20s))))
        die(std::string(name) + ": no prompt");
    std::string command = "cat " + file + "; echo DONE-$((40+2))\r";
    auto start = Clock::now();
    if (!host.write(command))
        die(std::string(name) + ": cannot type");
    if (!drainUntil(host, "DONE-42", std::chrono::ceil<std::chrono::seconds>(scaled(600s))))
        die(std::string(name) + ": no end marker");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int unixConnect(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string call(const std::string &socket, const std::string &request) {
    int fd = unixConnect(socket);
    if (fd < 0)
        die("daemon not reachable");
    std::string line = request + "\n";
    (void)!write(fd, line.data(), line.size());
    std::string reply;
    char buf[65536];
    while (reply.find('\n') == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

std::string sessionId(const std::string &reply) {
    auto at = reply.find("\"id\":\"sess-");
    if (at == std::string::npos)
        die("no session id in " + reply.substr(0, 200));
    auto start = at + 6;
    return reply.substr(start, reply.find('"', start) - start);
}

pid_t spawnDaemon(const std::string &socket) {
    const char *argv[] = {g_daemonBin.c_str(), "--socket", socket.c_str(), "--idle-seconds", "0", nullptr};
    std::string home = "HOME=" + g_dir;
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0)
            env.push_back(*e);
    env.push_back(home.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", O_RDWR, 0);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char **>(argv), env.data()) != 0)
        die("cannot start the daemon");
    posix_spawn_file_actions_destroy(&quiet);
    const auto deadline = Clock::now() + scaled(2s);
    while (Clock::now() < deadline) {
        int fd = unixConnect(socket);
        if (fd >= 0) {
            close(fd);
            return pid;
        }
        std::this_thread::sleep_for(10ms);
    }
    die("daemon did not come up");
}

void stopDaemon(const std::string &socket, pid_t pid) {
    call(socket, R"({"id":0,"method":"daemon.shutdown"})");
    waitpid(pid, nullptr, 0);
}

// The login shell's profile may set its own prompt, so the prompt goes to an inner shell.
const std::string kSessionParams = R"("shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"})";
const std::string kPromptShell = "PS1='READY> ' exec sh";

double benchBare(const std::string &file) {
    auto host = hostRun("PS1='READY> ' exec sh");
    double t = timeCat(*host, file, "bare pty");
    stopHost(*host);
    return t;
}

double benchQuenlark(const std::string &file, const std::string &connectBin) {
    std::string socket = socketPath("q");
    pid_t daemon = spawnDaemon(socket);
    std::string id = sessionId(call(socket, R"({"id":1,"method":"session.create","params":{)" + kSessionParams +
                                                R"(,"command":")" + kPromptShell + "\"}}"));
    auto host = hostRun("exec " + connectBin + " " + id + " --socket " + socket);
    double t = timeCat(*host, file, "quenlark-session-connect");
    g_relayCpuSeconds = cpuSeconds(host->pid());
    stopHost(*host);
    stopDaemon(socket, daemon);
    return t;
}

double benchDtach(const std::string &file) {
    std::string socket = socketPath("dtach");
    auto host = hostRun("exec dtach -c " + socket + " -r none env PS1='READY> ' sh");
    double t = timeCat(*host, file, "dtach");
    (void)host->write("exit\r");
    stopHost(*host);
    return t;
}

double benchTmux(const std::string &file) {
    std::string socket = socketPath("tmux");
    auto host = hostRun("exec tmux -S " + socket + " -f /dev/null new-session \"env PS1='READY> ' sh\"");
    double t = timeCat(*host, file, "tmux");
    stopHost(*host);
    std::system(("tmux -S " + socket + " kill-server 2>/dev/null").c_str());
    return t;
}

struct AttachFigures {
    std::vector<double> attachMs; // connect to holding the whole reply and the descriptor
    std::vector<double> pingMs;   // connect to holding a daemon.ping reply (the floor)
};

AttachFigures benchAttach(int attaches) {
    std::string socket = socketPath("a");
    pid_t daemon = spawnDaemon(socket);
    std::string id =
        sessionId(call(socket, R"({"id":1,"method":"session.create","params":{)" + kSessionParams +
                                   R"(,"command":"head -c 300000 /dev/zero | tr '\\0' x; )" + kPromptShell + "\"}}"));
    // Let the whole output reach the history.
    for (int i = 0; i < 500; ++i) {
        std::string cap = call(socket, R"({"id":2,"method":"session.capture","params":{"sessionId":")" + id + R"("}})");
        if (cap.size() > 262144 + 100)
            break;
        std::this_thread::sleep_for(10ms);
    }
    AttachFigures figures;
    std::vector<double> &ms = figures.attachMs;
    for (int i = 0; i < attaches; ++i) {
        auto start = Clock::now();
        call(socket, R"({"id":1,"method":"daemon.ping"})");
        figures.pingMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::string request =
        R"({"jsonrpc":"2.0","id":1,"method":"session.attach","params":{"sessionId":")" + id + "\"}}\n";
    for (int i = 0; i < attaches; ++i) {
        // Wait (untimed) until the previous attachment has been released.
        while (call(socket, R"({"id":3,"method":"session.info","params":{"sessionId":")" + id + R"("}})")
                   .find("\"detached\"") == std::string::npos)
            std::this_thread::sleep_for(1ms);
        auto start = Clock::now();
        int fd = unixConnect(socket);
        (void)!write(fd, request.data(), request.size());
        std::string reply;
        int master = -1;
        while (reply.find('\n') == std::string::npos) {
            auto got = fd_passing::recvMaybeFd(fd, 1 << 20);
            if (!got || got->data.empty())
                die("attach failed");
            if (got->fd >= 0)
                master = got->fd;
            if (got->secondFd >= 0)
                close(got->secondFd); // the output journal
            reply += got->data;
        }
        double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (master < 0 || reply.size() < 349000)
            die("attach reply without descriptor or replay: " + reply.substr(0, 200));
        ms.push_back(took);
        close(master);
        close(fd);
    }
    stopDaemon(socket, daemon);
    return figures;
}

// CPU time (ns) and context switches (each one a sleep ended or a thread preempted) of every
// thread of a process, from /proc: schedstat counts in nanoseconds, where stat's ticks would
// be 10 ms, too coarse for an idle process.
struct TaskUse {
    double cpuNs = 0;
    double switches = 0;
};

TaskUse taskUse(pid_t pid) {
    TaskUse use;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(dir.c_str());
    if (!tasks)
        return use;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = dir + "/" + entry->d_name;
        use.cpuNs += std::atof(readProcFile(task + "/schedstat").c_str());
        const std::string status = readProcFile(task + "/status");
        for (const char *key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            const auto at = status.find(key);
            if (at != std::string::npos)
                use.switches += std::atof(status.c_str() + at + std::strlen(key));
        }
    }
    closedir(tasks);
    return use;
}

struct IdleFigure {
    double percent = 0;        // of one core
    double wakesPerSecond = 0; // context switches of all its threads
};

// The figures of each group of processes over the same `seconds`.
std::vector<IdleFigure> measureIdle(const std::vector<std::vector<pid_t>> &groups, int seconds) {
    auto total = [&] {
        std::vector<TaskUse> sums(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (pid_t pid : groups[g]) {
                const TaskUse one = taskUse(pid);
                sums[g].cpuNs += one.cpuNs;
                sums[g].switches += one.switches;
            }
        return sums;
    };
    const std::vector<TaskUse> before = total();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::vector<TaskUse> after = total();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<IdleFigure> figures;
    for (std::size_t g = 0; g < groups.size(); ++g)
        figures.push_back(
            {(after[g].cpuNs - before[g].cpuNs) / 1e9 / wall * 100.0, (after[g].switches - before[g].switches) / wall});
    return figures;
}

std::string createPromptSession(const std::string &socket) {
    return sessionId(call(socket, R"({"id":1,"method":"session.create","params":{)" + kSessionParams +
                                      R"(,"command":")" + kPromptShell + "\"}}"));
}

void waitForPrompt(const std::string &socket, const std::string &id) {
    const auto deadline = Clock::now() + scaled(20s);
    while (
        call(socket, R"({"id":2,"method":"session.capture","params":{"sessionId":")" + id + R"("}})").find("READY> ") ==
        std::string::npos) {
        if (Clock::now() > deadline)
            die("idle session " + id + ": no prompt");
        std::this_thread::sleep_for(10ms);
    }
}

struct DaemonIdle {
    IdleFigure detached, attached, clients; // clients: the attach clients beside `attached`
};

// The daemon's idle figures with `count` sessions at their prompt: detached, then attached.
DaemonIdle benchDaemonIdle(int count, int seconds) {
    const std::string socket = socketPath("idle");
    const pid_t daemon = spawnDaemon(socket);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(createPromptSession(socket));
    for (const auto &id : ids)
        waitForPrompt(socket, id);
    std::this_thread::sleep_for(2s); // past what the start-up left to do
    DaemonIdle figures;
    figures.detached = measureIdle({{daemon}}, seconds).front();

    std::vector<std::unique_ptr<Pty>> hosts;
    std::vector<pid_t> connects;
    for (const auto &id : ids) {
        hosts.push_back(hostRun("exec " + std::string(QUENLARK_CONNECT_BIN) + " " + id + " --socket " + socket));
        connects.push_back(hosts.back()->pid());
    }
    for (auto &host : hosts) // the replay holds the prompt
        if (!drainUntil(*host, "READY> ", std::chrono::ceil<std::chrono::seconds>(scaled(20s))))
            die("attached idle session: no prompt");
    std::this_thread::sleep_for(2s);
    const auto both = measureIdle({{daemon}, connects}, seconds);
    figures.attached = both[0];
    figures.clients = both[1];
    for (auto &host : hosts)
        stopHost(*host);
    stopDaemon(socket, daemon);
    return figures;
}

// A tmux server holding `count` idle windows (no client attached), or nothing without tmux.
std::optional<IdleFigure> benchTmuxIdle(int count, int seconds) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        return std::nullopt;
    const std::string socket = socketPath("tmux-idle");
    const std::string tmux = "tmux -S " + socket + " -f /dev/null ";
    const std::string window = " \"env PS1='READY> ' sh\"";
    if (std::system((tmux + "new-session -d -x 80 -y 24" + window).c_str()) != 0)
        die("tmux: cannot start a server");
    for (int i = 1; i < count; ++i)
        if (std::system((tmux + "new-window -d" + window).c_str()) != 0)
            die("tmux: cannot open a window");
    pid_t server = 0;
    if (FILE *out = popen((tmux + "display-message -p '#{pid}'").c_str(), "r")) {
        if (std::fscanf(out, "%d", &server) != 1)
            server = 0;
        pclose(out);
    }
    if (server <= 0)
        die("tmux: no server pid");
    std::this_thread::sleep_for(2s);
    const IdleFigure figure = measureIdle({{server}}, seconds).front();
    std::system((tmux + "kill-server 2>/dev/null").c_str());
    return figure;
}

void reportIdle(const std::string &counts, int seconds) {
    std::printf("idle CPU over %d s (%% of one core; wake-ups: context switches of all threads)\n", seconds);
    std::stringstream list(counts);
    for (std::string item; std::getline(list, item, ',');) {
        const int count = std::stoi(item);
        const DaemonIdle daemon = benchDaemonIdle(count, seconds);
        const std::optional<IdleFigure> tmux = benchTmuxIdle(count, seconds);
        if (endDescendants() != 0)
            die("the idle paths left processes that do not end");
        double load = 0;
        getloadavg(&load, 1);
        std::printf("  %d sessions (load average %.1f):\n", count, load);
        std::printf("    %-44s %7.3f %%  %7.1f wake-ups/s\n", "daemon, sessions detached", daemon.detached.percent,
                    daemon.detached.wakesPerSecond);
        std::printf("    %-44s %7.3f %%  %7.1f wake-ups/s\n", "daemon, sessions attached", daemon.attached.percent,
                    daemon.attached.wakesPerSecond);
        std::printf("    %-44s %7.3f %%  %7.1f wake-ups/s\n", "their quenlark-session-connect clients, together",
                    daemon.clients.percent, daemon.clients.wakesPerSecond);
        if (tmux)
            std::printf("    %-44s %7.3f %%  %7.1f wake-ups/s\n", "tmux server with as many windows (peer)",
                        tmux->percent, tmux->wakesPerSecond);
        else
            std::printf("    tmux is not installed: no peer figure (scripts/setup installs it)\n");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv) {
    std::size_t megabytes = 200;
    int attaches = 50;
    int rounds = 1;
    std::string compare;
    std::string compareDaemon;
    std::string idleCounts;
    int idleSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--megabytes")
            megabytes = std::stoul(argv[i + 1]);
        else if (std::string(argv[i]) == "--attaches")
            attaches = std::stoi(argv[i + 1]);
        else if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--compare")
            compare = argv[i + 1];
        else if (std::string(argv[i]) == "--idle")
            idleCounts = argv[i + 1];
        else if (std::string(argv[i]) == "--idle-seconds")
            idleSeconds = std::max(1, std::stoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--daemon")
            g_daemonBin = argv[i + 1];
        else if (std::string(argv[i]) == "--compare-daemon")
            compareDaemon = argv[i + 1];
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        die("cannot become a child subreaper");
    char tmpl[] = "/tmp/qlk-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        die("no temp dir");
    g_dir = tmpl;
    std::string file = g_dir + "/data.txt";
    {
        std::ofstream out(file, std::ios::binary);
        std::string line;
        for (int i = 0; i < 79; ++i)
            line.push_back(static_cast<char>('!' + i % 90));
        line.push_back('\n');
        std::string block;
        while (block.size() < (1u << 20))
            block += line;
        block.resize(1u << 20);
        for (std::size_t i = 0; i < megabytes; ++i)
            out << block;
    }
    if (megabytes > 0)
        std::printf("cat of %zu MiB of 80-column text, drained by a host pty (200x50), %d round(s)\n", megabytes,
                    rounds);
    struct Path {
        std::string name;
        std::function<double()> run;
        std::vector<double> seconds, ratios, cpuMsPerMiB;
    };
    std::vector<Path> paths;
    paths.push_back({"bare pty (limit)", [&] { return benchBare(file); }, {}, {}, {}});
    paths.push_back(
        {"quenlark-session-connect", [&] { return benchQuenlark(file, QUENLARK_CONNECT_BIN); }, {}, {}, {}});
    if (!compare.empty())
        paths.push_back({"compared client", [&] { return benchQuenlark(file, compare); }, {}, {}, {}});
    if (!compareDaemon.empty())
        paths.push_back({"compared daemon",
                         [&] {
                             const std::string own = std::exchange(g_daemonBin, compareDaemon);
                             const double seconds = benchQuenlark(file, QUENLARK_CONNECT_BIN);
                             g_daemonBin = own;
                             return seconds;
                         },
                         {},
                         {},
                         {}});
    paths.push_back({"dtach", [&] { return benchDtach(file); }, {}, {}, {}});
    paths.push_back({"tmux", [&] { return benchTmux(file); }, {}, {}, {}});
    for (int round = 0; megabytes > 0 && round < rounds; ++round) {
        std::vector<double> times(paths.size());
        std::vector<double> cpu(paths.size(), 0);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const std::size_t at = (k + static_cast<std::size_t>(round)) % paths.size();
            g_relayCpuSeconds = 0;
            times[at] = paths[at].run();
            cpu[at] = g_relayCpuSeconds;
            // What a path leaves behind (dtach's master and its shell) must not load the next one.
            if (endDescendants() != 0)
                die(paths[at].name + " left processes that do not end");
        }
        double load = 0;
        if (FILE *f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1)
                load = 0;
            std::fclose(f);
        }
        std::printf("round %d (load average %.1f):\n", round + 1, load);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            Path &p = paths[k];
            p.seconds.push_back(times[k]);
            p.ratios.push_back(times[k] / times[0]);
            std::printf("  %-26s %7.2f s  %8.1f MiB/s  %5.2fx the bare pty's time", p.name.c_str(), times[k],
                        static_cast<double>(megabytes) / times[k], times[k] / times[0]);
            if (cpu[k] > 0) {
                p.cpuMsPerMiB.push_back(cpu[k] * 1000.0 / static_cast<double>(megabytes));
                std::printf("  (client CPU %.1f ms per MiB)", p.cpuMsPerMiB.back());
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    if (megabytes > 0) {
        std::printf("medians over %d round(s):\n", rounds);
        for (const Path &p : paths) {
            std::printf("  %-26s %7.2f s  %5.2fx the bare pty's time", p.name.c_str(), median(p.seconds),
                        median(p.ratios));
            if (!p.cpuMsPerMiB.empty())
                std::printf("  client CPU %.1f ms per MiB", median(p.cpuMsPerMiB));
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    if (attaches > 0) {
        auto figures = benchAttach(attaches);
        auto report = [](const char *what, std::vector<double> ms) {
            std::sort(ms.begin(), ms.end());
            std::printf("  %-34s median %6.2f ms  p90 %6.2f ms  max %6.2f ms\n", what, ms[ms.size() / 2],
                        ms[ms.size() * 9 / 10], ms.back());
            return ms[ms.size() / 2];
        };
        std::printf("attach latency, %d runs each\n", attaches);
        double attach = report("session.attach, 256 KiB replay", figures.attachMs);
        double ping = report("daemon.ping (connection floor)", figures.pingMs);
        std::printf("  attach / ping median: %.1fx\n", attach / ping);
        std::fflush(stdout);
    }
    if (!idleCounts.empty())
        reportIdle(idleCounts, idleSeconds);
    const std::size_t left = endDescendants();
    std::system(("rm -rf " + g_dir).c_str());
    return left == 0 ? 0 : 1;
}
