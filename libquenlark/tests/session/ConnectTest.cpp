// quenlark-session-connect as a real program: its command line and failures, piped input,
// what a killed client showed coming back to the next one, and, inside a tmux pane, the whole
// attach: daemon start, replay, resize, terminal restore, and reattaching after the client is
// gone.
#include "TestDaemon.h"
#include "session/Pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quenlark::test;

namespace {

RunResult connectRun(const TempDir &dir, std::vector<std::string> args, const std::string &input = "",
                     const std::string &program = QUENLARK_CONNECT_BIN) {
    args.insert(args.begin(), program);
    return runProcess(args, input, baseEnvironment(dir.path()));
}

const std::string kUsage = "Usage: quenlark-session-connect <session_id> [--socket PATH] [--spawn-daemon]\n";

} // namespace

TEST(SessionConnect, CommandLineAndConnectionFailures) {
    TempDir dir;
    std::string missing = dir.file("none.sock");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{}, 1, "session-connect: session_id is required\nerror: InvalidArguments\n"},
        {{"--socket"}, 1, "session-connect: missing value for --socket\nerror: InvalidArguments\n"},
        {{"a", "b"}, 1, "session-connect: unexpected argument: b\nerror: InvalidArguments\n"},
        {{"a", "--bogus"}, 1, "session-connect: unknown flag: --bogus\nerror: InvalidArguments\n"},
        {{"-h", "--bogus"}, 0, kUsage},
        {{"a", "b", "--help"}, 1, "session-connect: unexpected argument: b\nerror: InvalidArguments\n"},
        {{"a", "--socket", missing}, 1, "error: FileNotFound\n"},
        {{"a", "--socket", dir.file(std::string(200, 'x'))}, 1, "error: FileNotFound\n"},
    };
    for (const auto &c : cases) {
        auto r = connectRun(dir, c.args);
        EXPECT_TRUE(WIFEXITED(r.status)) << testing::PrintToString(c.args);
        EXPECT_EQ(WEXITSTATUS(r.status), c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }

    // A stale socket file that nobody listens on.
    std::string stale = dir.file("stale.sock");
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, stale.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(s);
    auto refused = connectRun(dir, {"a", "--socket", stale});
    EXPECT_EQ(refused.err, "error: ConnectionRefused\n");

    // Asked to start a daemon that is not beside the client: gives up after about 2 s.
    std::string lonely = dir.file("lonely");
    ASSERT_EQ(mkdir(lonely.c_str(), 0700), 0);
    std::string copy = lonely + "/quenlark-session-connect";
    ASSERT_EQ(link(QUENLARK_CONNECT_BIN, copy.c_str()) == 0 ||
                  std::system(("cp " + std::string(QUENLARK_CONNECT_BIN) + " " + copy).c_str()) == 0,
              true);
    auto start = Clock::now();
    auto unavailable = connectRun(dir, {"a", "--socket", missing, "--spawn-daemon"}, "", copy);
    EXPECT_GE(Clock::now() - start, 1900ms);
    EXPECT_EQ(unavailable.err, "error: DaemonUnavailable\n");
    EXPECT_EQ(WEXITSTATUS(unavailable.status), 1);

    // An unknown session: the error reply carries no descriptor.
    TestDaemon daemon(dir);
    auto unknown = connectRun(dir, {"no-such-session", "--socket", daemon.socket()});
    EXPECT_EQ(unknown.err, "error: MissingFileDescriptor\n");
    EXPECT_EQ(WEXITSTATUS(unknown.status), 1);
}

TEST(SessionConnect, PipedInputGoesToTheSessionAndEndsTheClient) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(client, R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"}})");
    ASSERT_FALSE(id.empty());
    auto r = connectRun(dir, {id, "--socket", daemon.socket()}, "echo piped-$((1+1))\n");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
    auto info = [&] {
        return client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    EXPECT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; }));
    // The answer reached the client before it ended, or waits in the history.
    EXPECT_TRUE(eventually([&] {
        return (r.out + client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})"))
                   .find("piped-2") != std::string::npos;
    })) << r.out;
}

// Only the reply's top-level member tells an error: a session titled "error" attaches.
TEST(SessionConnect, SessionTitledErrorAttaches) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(client, R"({"title":"error","shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"}})");
    ASSERT_FALSE(id.empty());
    auto r = connectRun(dir, {id, "--socket", daemon.socket()}, "exit\n");
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A 256 KiB replay arrives in several pieces; the client gathers the whole line first.
TEST(SessionConnect, LargeReplayIsWrittenWhole) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(
        client,
        R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"},"command":"stty -opost; head -c 300000 /dev/zero | tr '\\0' x; echo; sleep 100"})");
    ASSERT_TRUE(eventually([&] {
        return client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"(","lines":1}})")
                   .find(R"(xxx\n)") != std::string::npos;
    }));
    // Standard input ends at once, so the client writes the replay and leaves.
    auto r = connectRun(dir, {id, "--socket", daemon.socket()});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
    EXPECT_EQ(r.out, std::string(262143, 'x') + "\n");
}

// The client inside a terminal that stops taking output: the session's burst (more than the
// terminal holds, less than the client's buffer) ends meanwhile, and every byte still reaches the
// terminal once and in order before the client leaves.
TEST(SessionConnect, BurstReachesABusyTerminalWholeAndInOrder) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    // The burst starts only once the client has typed a line, which it does once it shows the
    // session's first line (by then its terminal is in raw mode, which discards earlier typing).
    std::string id = createSession(
        client,
        R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"},"command":"stty -opost -echo; echo waiting-for-go; read go; seq 1 30000; echo burst-end"})");
    ASSERT_FALSE(id.empty());
    quenlark::session::SpawnOptions options;
    options.shell = "/bin/sh";
    options.command = "exec " + std::string(QUENLARK_CONNECT_BIN) + " " + id + " --socket " + daemon.socket();
    options.env = baseEnvironment(dir.path());
    auto host = quenlark::session::Pty::spawn(options);
    ASSERT_TRUE(host.has_value());

    std::string out;
    char piece[4096];
    // Reads what the terminal holds until `done` or the deadline; false when the client ended.
    auto readUntil = [&](const std::function<bool()> &done) {
        const auto deadline = Clock::now() + 30s;
        while (!done() && Clock::now() < deadline) {
            auto ready = (*host)->pollReadable(100);
            if (!ready)
                return false;
            if (!*ready)
                continue;
            auto got = (*host)->read(piece, sizeof piece);
            if (!got || *got == 0)
                return false;
            out.append(piece, *got);
        }
        return true;
    };
    ASSERT_TRUE(readUntil([&] { return out.find("waiting-for-go\n") != std::string::npos; })) << out;
    const std::size_t before = out.size();
    ASSERT_TRUE((*host)->write("go\r"));
    // Nobody reads the terminal until the session has ended.
    auto info = [&] {
        return client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    ASSERT_TRUE(eventually([&] { return info().find(R"("state":"terminated")") != std::string::npos; }, 30s)) << info();
    EXPECT_FALSE(readUntil([] { return false; })); // to the client's end

    std::string expected;
    for (int i = 1; i <= 30000; ++i)
        expected += std::to_string(i) + "\n";
    expected += "burst-end\n";
    EXPECT_EQ(out.substr(before), expected);
}

TEST(SessionConnect, BurstsReachATerminalThatReadsAsTheyComeWholeAndInOrder) {
    // A terminal that keeps up: the client writes much of the output as it reads it, and
    // leaves the rest to its output thread whenever the terminal is full; bursts of one
    // read, of a few and of many, each whole and in order.
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient client(daemon.socket());
    std::string id = createSession(
        client,
        R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"},"command":"stty -opost -echo; echo ready; while read n; do seq 1 $n; echo end-$n; done"})");
    ASSERT_FALSE(id.empty());
    quenlark::session::SpawnOptions options;
    options.shell = "/bin/sh";
    options.command = "exec " + std::string(QUENLARK_CONNECT_BIN) + " " + id + " --socket " + daemon.socket();
    options.env = baseEnvironment(dir.path());
    auto host = quenlark::session::Pty::spawn(options);
    ASSERT_TRUE(host.has_value());

    std::string out;
    char piece[4096];
    auto readUntil = [&](std::string_view marker) {
        const auto deadline = Clock::now() + 30s;
        while (out.find(marker) == std::string::npos && Clock::now() < deadline) {
            auto ready = (*host)->pollReadable(100);
            if (!ready)
                return false;
            if (!*ready)
                continue;
            auto got = (*host)->read(piece, sizeof piece);
            if (!got || *got == 0)
                return false;
            out.append(piece, *got);
        }
        return out.find(marker) != std::string::npos;
    };
    ASSERT_TRUE(readUntil("ready\n")) << out;
    for (const int lines : {1, 300, 30000, 2}) {
        SCOPED_TRACE(lines);
        const std::size_t before = out.size();
        ASSERT_TRUE((*host)->write(std::to_string(lines) + "\r"));
        const std::string end = "end-" + std::to_string(lines) + "\n";
        ASSERT_TRUE(readUntil(end));
        std::string expected;
        for (int i = 1; i <= lines; ++i)
            expected += std::to_string(i) + "\n";
        expected += end;
        EXPECT_EQ(out.substr(before), expected);
    }
}

namespace {

// The numbers of the whole lines "n<k>" of a client's output, in order.
std::vector<int> numberedLines(const std::string &out) {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (std::size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string line = out.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line[0] == 'n')
            numbers.push_back(std::stoi(line.substr(1)));
    }
    return numbers;
}

} // namespace

// A session that counts lines while clients come and go: what a client showed before it was
// killed is in the next client's replay, the replay runs on into live output, and across both
// seams no line is lost or shown twice. The capture of an attached session has what its client
// has shown.
TEST(SessionConnect, AKilledClientsOutputComesBackOnceAtTheNextAttach) {
    TempDir dir;
    TestDaemon daemon(dir);
    LineClient control(daemon.socket());
    // Counting starts once the first client types "go" (so the whole count fits the replay), in
    // batches with pauses, so it runs on while the clients come and go.
    const std::string id = createSession(
        control,
        R"({"shell":"/bin/sh","env":{"PATH":"/usr/bin:/bin"},"command":"stty -echo; read go; i=1; while [ $i -le 20000 ]; do seq -f n%g $i $((i+49)); i=$((i+50)); sleep 0.05; done"})");
    ASSERT_FALSE(id.empty());
    const auto info = [&] {
        return control.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    // The highest count in the last lines of the daemon's capture.
    const auto capturedUpTo = [&] {
        const std::string reply =
            control.call(R"({"id":2,"method":"session.capture","params":{"sessionId":")" + id + R"(","lines":5}})");
        int highest = 0;
        static const std::regex line(R"(n([0-9]+)\\r)");
        for (std::sregex_iterator it(reply.begin(), reply.end(), line), end; it != end; ++it)
            highest = std::max(highest, std::stoi((*it)[1]));
        return highest;
    };
    const std::vector<std::string> argv = {QUENLARK_CONNECT_BIN, id, "--socket", daemon.socket()};
    // A client that shows at least that many lines and is then killed; what it showed.
    const auto attachAndKill = [&](std::size_t atLeast, bool sayGo) {
        ChildProcess client(argv, baseEnvironment(dir.path()));
        if (sayGo)
            client.writeStdin("go\n");
        std::string shown;
        while (numberedLines(shown).size() < atLeast) {
            auto line = client.readLine(20s);
            if (!line)
                break;
            shown += *line + "\n";
        }
        const auto lines = numberedLines(shown);
        if (!lines.empty()) {
            EXPECT_TRUE(eventually([&] { return capturedUpTo() >= lines.back(); })) << lines.back();
        }
        kill(client.pid(), SIGKILL);
        client.wait();
        return shown + client.takeStdout();
    };
    const std::string first = attachAndKill(200, true);
    ASSERT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; }));
    const std::string second = attachAndKill(2000, false);

    const std::vector<int> before = numberedLines(first);
    const std::vector<int> after = numberedLines(second);
    ASSERT_GE(before.size(), 200u);
    ASSERT_GE(after.size(), 2000u);
    ASSERT_GT(after.size(), before.size());
    // The first client's lines are where the second one's begin, and both count without a gap.
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], static_cast<int>(i) + 1) << "the second client's line " << i;
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(before[i], static_cast<int>(i) + 1) << "the first client's line " << i;
}

namespace {

// A tmux server of our own, on a socket in the test's directory.
class Tmux {
public:
    Tmux(const TempDir &dir, int cols, int rows) : m_dir(dir), m_socket(dir.file("tmux.sock")) {
        run({"new-session", "-d", "-s", "t", "-x", std::to_string(cols), "-y", std::to_string(rows),
             "/bin/bash --norc --noprofile"});
    }
    ~Tmux() { run({"kill-server"}); }
    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", m_socket, "-f", "/dev/null"});
        auto env = baseEnvironment(m_dir.path());
        env.push_back("TERM=xterm-256color");
        env.push_back("HISTFILE=/dev/null"); // the pane's shell writes nothing into the directory
        return runProcess(args, "", env);
    }
    void type(const std::string &text) {
        run({"send-keys", "-t", "t", "-l", text}), run({"send-keys", "-t", "t", "Enter"});
    }
    std::string screen() { return run({"capture-pane", "-p", "-t", "t"}).out; }
    bool waitFor(const std::string &text, std::chrono::milliseconds timeout = 15s) {
        return eventually([&] { return screen().find(text) != std::string::npos; }, timeout);
    }
    pid_t panePid() { return std::stoi(run({"display-message", "-p", "-t", "t", "#{pane_pid}"}).out); }

private:
    const TempDir &m_dir;
    std::string m_socket;
};

std::string readWholeFile(const std::string &path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// A descendant of a process (from /proc) whose command line mentions `name`, or 0.
pid_t descendantRunning(pid_t parent, const std::string &name) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t pid = 0;
    while (in >> pid) {
        if (readWholeFile("/proc/" + std::to_string(pid) + "/cmdline").find(name) != std::string::npos)
            return pid;
        if (pid_t inner = descendantRunning(pid, name))
            return inner;
    }
    return 0;
}

// Shuts the daemon on a socket down at the end of a scope (the client started it).
struct DaemonStopper {
    std::string socket;
    ~DaemonStopper() {
        LineClient client(socket);
        if (client.connected())
            client.call(R"({"id":0,"method":"daemon.shutdown"})");
    }
};

} // namespace

TEST(SessionConnect, AttachInsideTmuxPane) {
    TempDir dir;
    Tmux tmux(dir, 100, 30);
    std::string sock = dir.file("d.sock");
    std::string connect = QUENLARK_CONNECT_BIN;
    DaemonStopper stopper{sock};

    // The client starts the daemon itself (the session does not exist yet, so the attach fails).
    tmux.type(connect + " warmup --socket " + sock + " --spawn-daemon; echo spawned=$?");
    ASSERT_TRUE(tmux.waitFor("spawned=1")) << tmux.screen();
    ASSERT_TRUE(tmux.waitFor("error: MissingFileDescriptor"));
    LineClient client(sock);
    ASSERT_TRUE(client.connected());
    std::string ping = client.call(R"({"id":1,"method":"daemon.ping"})");
    pid_t daemonPid = std::stoi(ping.substr(ping.find("\"pid\":") + 6));

    std::string id = createSession(
        client,
        R"({"shell":"/bin/bash","command":"echo earlier-output; exec env PS1='in-session$ ' bash --norc --noprofile","env":{"PATH":"/usr/bin:/bin","HOME":")" +
            dir.path() + R"("}})");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(eventually([&] {
        return client.call(R"({"id":1,"method":"session.capture","params":{"sessionId":")" + id + R"("}})")
                   .find("in-session$") != std::string::npos;
    }));

    tmux.type("stty -g > " + dir.file("before") + "; " + connect + " " + id + " --socket " + sock +
              "; echo client-ended; stty -g > " + dir.file("after"));
    ASSERT_TRUE(tmux.waitFor("earlier-output")) << tmux.screen();
    tmux.type("stty size");
    ASSERT_TRUE(tmux.waitFor("30 100")) << tmux.screen();
    tmux.run({"resize-window", "-t", "t", "-x", "120", "-y", "40"});
    ASSERT_TRUE(eventually([&] {
        tmux.type("stty size");
        return tmux.waitFor("40 120", 1500ms);
    })) << tmux.screen();

    // The pane's terminal goes away (SIGHUP): the client restores the terminal and ends.
    pid_t client1 = descendantRunning(tmux.panePid(), "quenlark-session-connect");
    ASSERT_GT(client1, 0);
    ASSERT_EQ(kill(client1, SIGHUP), 0);
    ASSERT_TRUE(tmux.waitFor("client-ended")) << tmux.screen();
    ASSERT_TRUE(eventually([&] { return !readWholeFile(dir.file("after")).empty(); }));
    EXPECT_EQ(readWholeFile(dir.file("after")), readWholeFile(dir.file("before")));

    // The session survived its client; a new client reattaches and sees the earlier screen.
    auto info = [&] {
        return client.call(R"({"id":1,"method":"session.info","params":{"sessionId":")" + id + R"("}})");
    };
    ASSERT_TRUE(eventually([&] { return info().find(R"("state":"detached")") != std::string::npos; })) << info();
    tmux.run({"send-keys", "-t", "t", "clear", "Enter"});
    // The earlier screen must be gone before the replay is looked for.
    ASSERT_TRUE(eventually([&] { return tmux.screen().find("earlier-output") == std::string::npos; })) << tmux.screen();
    tmux.type(connect + " " + id + " --socket " + sock + "; echo second-ended=$?");
    ASSERT_TRUE(tmux.waitFor("earlier-output")) << tmux.screen(); // replayed from the history
    EXPECT_TRUE(eventually([&] { return info().find(R"("state":"running")") != std::string::npos; })) << info();
    tmux.type("stty size"); // the new client reported its size when it attached
    ASSERT_TRUE(tmux.waitFor("40 120")) << tmux.screen();
    tmux.type("echo reattached-$((2+3))");
    ASSERT_TRUE(tmux.waitFor("reattached-5")) << tmux.screen();
    tmux.type("exit");
    ASSERT_TRUE(tmux.waitFor("second-ended=0")) << tmux.screen();

    client.call(R"({"id":1,"method":"daemon.shutdown"})");
    EXPECT_TRUE(eventually([&] {
        return kill(daemonPid, 0) != 0 ||
               readWholeFile("/proc/" + std::to_string(daemonPid) + "/stat").find(" Z ") != std::string::npos;
    }));
}
