// Pseudo-terminal children and native sessions, with real shells.
#include "session/NativeSession.h"
#include "session/OutputJournal.h"
#include "session/Pty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ptysessiontest {

using namespace quenlark::session;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Reads the master until `done` holds for the output, the child's terminal closes, or 10 s.
std::string readUntil(Pty &pty, const std::function<bool(const std::string &)> &done) {
    std::string out;
    auto deadline = Clock::now() + 10s;
    char buf[4096];
    while (Clock::now() < deadline && !done(out)) {
        auto ready = pty.pollReadable(50);
        if (!ready || !*ready)
            continue;
        auto n = pty.read(buf, sizeof buf);
        if (!n || *n == 0)
            break;
        out.append(buf, *n);
    }
    return out;
}

std::string readAll(Pty &pty) {
    return readUntil(pty, [](const std::string &) { return false; });
}

std::optional<int> waitReaped(Pty &pty) {
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (auto status = pty.reapExited())
            return status;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

SpawnOptions command(const std::string &cmd) {
    SpawnOptions o;
    o.shell = "/bin/sh";
    o.command = cmd;
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    return o;
}

// Collects the events a session reports.
struct EventLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SessionEvent> events;
    std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();

    EventLog() {
        sink->set([this](const SessionEvent &e) {
            std::lock_guard l(lock);
            events.push_back(e);
            changed.notify_all();
        });
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock l(lock);
        return changed.wait_for(l, timeout, [&] { return events.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard l(lock);
        return events.size();
    }
};

template <class Pred> bool eventually(Pred pred, std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (pred())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

std::shared_ptr<NativeSession> makeSession(const std::string &cmd, EventLog *log = nullptr,
                                           std::size_t scrollback = 65536) {
    CreateOptions o;
    o.id = "sess-test";
    o.shell = "/bin/sh";
    o.command = cmd;
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    o.scrollbackBytes = scrollback;
    if (log)
        o.sink = log->sink;
    auto s = NativeSession::create(std::move(o));
    EXPECT_TRUE(s) << (s ? "" : errorName(s.error()));
    return s ? *s : nullptr;
}

} // namespace

TEST(SessionPty, RunsShellAsLoginShellWithGivenEnvironment) {
    // /proc/$$/environ is what the shell was started with, before any profile ran.
    auto pty = Pty::spawn(command("tr '\\0' '|' < /proc/$$/cmdline; echo; tr '\\0' ' ' < /proc/$$/environ"));
    ASSERT_TRUE(pty);
    std::string out = readAll(**pty);
    EXPECT_NE(out.find("/bin/sh|-l|-c|tr "), std::string::npos) << out;
    // Exactly the given entries plus the terminal type every terminal exports.
    EXPECT_TRUE(out.ends_with("\nPATH=/usr/bin:/bin TERM=xterm-256color COLORTERM=truecolor ")) << out;
    auto status = waitReaped(**pty);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

// The child inherits neither descriptors we opened without close-on-exec nor any pty master.
TEST(SessionPty, ChildHoldsOnlyItsTerminal) {
    char tmpl[] = "/tmp/qlk-stray-XXXXXX";
    int stray = mkstemp(tmpl); // without close-on-exec
    ASSERT_GE(stray, 3);
    auto pty = Pty::spawn(command("ls -l /proc/$$/fd"));
    close(stray);
    unlink(tmpl);
    ASSERT_TRUE(pty);
    EXPECT_TRUE(fcntl((*pty)->master(), F_GETFD) & FD_CLOEXEC);
    std::string out = readAll(**pty);
    EXPECT_NE(out.find("0 -> /dev/pts/"), std::string::npos) << out;
    EXPECT_EQ(out.find(tmpl), std::string::npos) << out;
    EXPECT_EQ(out.find("/dev/ptmx"), std::string::npos) << out;
}

TEST(SessionPty, ReportsChdirAndExecFailuresOnTheTerminal) {
    auto o = command("pwd");
    o.cwd = "/nonexistent-dir";
    auto pty = Pty::spawn(o);
    ASSERT_TRUE(pty);
    std::string out = readAll(**pty);
    EXPECT_NE(out.find("quenlark-pty: chdir(\"/nonexistent-dir\") failed errno=2"), std::string::npos) << out;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_NE(out.find(cwd), std::string::npos) << out; // the shell still ran, in our directory

    char tmpl[] = "/tmp/qlk-noexec-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string notExecutable = tmpl; // mode 0600: not executable, even for root
    struct Case {
        std::string shell;
        std::string message;
    };
    const Case cases[] = {
        {"/nonexistent/shell", "quenlark-pty: execvpe(\"/nonexistent/shell\") failed: FileNotFound"},
        {"no-such-shell-anywhere", "quenlark-pty: execvpe(\"no-such-shell-anywhere\") failed: FileNotFound"},
        {notExecutable, "quenlark-pty: execvpe(\"" + notExecutable + "\") failed: AccessDenied"},
        {std::string(300, 'x'), "quenlark-pty: execvpe failed"},
    };
    for (const auto &c : cases) {
        SpawnOptions bad;
        bad.shell = c.shell;
        auto p = Pty::spawn(bad);
        ASSERT_TRUE(p);
        std::string text = readAll(**p);
        EXPECT_NE(text.find(c.message + "\r\n"), std::string::npos) << text;
        auto status = waitReaped(**p);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 127);
    }
    unlink(notExecutable.c_str());
}

TEST(SessionPty, ResizeAndReapingObserverRunsOnce) {
    auto pty = Pty::spawn(command("read x; stty size"));
    ASSERT_TRUE(pty);
    ASSERT_TRUE((*pty)->resize(100, 30));
    ASSERT_TRUE((*pty)->write("go\r"));
    std::string out = readAll(**pty);
    EXPECT_NE(out.find("30 100"), std::string::npos) << out;

    std::atomic<int> calls{0};
    (*pty)->setExitObserver([&](pid_t, int) { ++calls; });
    std::optional<int> a, b;
    std::thread t1([&] { a = waitReaped(**pty); });
    std::thread t2([&] { b = waitReaped(**pty); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(calls, 1);
    // An observer set after the reaping runs at once.
    int late = -1;
    (*pty)->setExitObserver([&](pid_t, int status) { late = status; });
    EXPECT_EQ(late, *a);
    (*pty)->kill(); // nothing is signalled once reaped
}

TEST(SessionNative, KeysStatesAndLabels) {
    EXPECT_EQ(keySequence("ArrowLeft"), "\x1b[D");
    EXPECT_EQ(keySequence("Enter"), "\r");
    EXPECT_EQ(keySequence("Backspace"), "\x7f");
    EXPECT_EQ(keySequence("enter"), std::nullopt);
    EXPECT_EQ(keySequence("F13"), std::nullopt);
    EXPECT_EQ(stateLabel(SessionState::Creating), "creating");
    EXPECT_EQ(stateLabel(SessionState::Running), "running");
    EXPECT_EQ(stateLabel(SessionState::Detached), "detached");
    EXPECT_EQ(stateLabel(SessionState::Terminated), "terminated");

    auto s = makeSession("stty raw -echo; echo ready; head -c 3 | od -An -tx1; sleep 30");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state(), SessionState::Detached);
    EXPECT_EQ(s->infoJson(),
              R"({"id":"sess-test","title":"sess-test","pid":)" + std::to_string(s->pid()) +
                  R"(,"state":"detached","cwd":null,"shell":"/bin/sh","scrollbackBytes":65536,"exitStatus":null})");
    auto unknown = s->sendKey("F13");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), Error::UnknownKey);
    // The key goes out once the terminal is raw.
    ASSERT_TRUE(eventually([&] { return s->capture(5)->find("ready") != std::string::npos; }));
    ASSERT_TRUE(s->sendKey("ArrowLeft"));
    EXPECT_TRUE(eventually([&] { return s->capture(5)->find("1b 5b 44") != std::string::npos; })) << *s->capture(5);
}

TEST(SessionNative, AttachDetachAndReplayOfOutputWhileDetached) {
    auto s = makeSession("while read line; do echo \"got:$line\"; done");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->send("one", true));
    ASSERT_TRUE(eventually([&] { return s->capture(10)->find("got:one") != std::string::npos; }));
    auto first = s->attachFd();
    ASSERT_TRUE(first);
    EXPECT_NE(first->history.find("got:one"), std::string::npos);
    EXPECT_EQ(s->state(), SessionState::Running);
    auto again = s->attachFd();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), Error::AlreadyAttached);

    // While attached the reader leaves the output to the client.
    ASSERT_TRUE(s->send("two", true));
    std::string direct;
    auto deadline = Clock::now() + 10s;
    char buf[512];
    while (direct.find("got:two") == std::string::npos && Clock::now() < deadline) {
        struct pollfd p {
            first->master, POLLIN, 0
        };
        if (poll(&p, 1, 50) > 0) {
            ssize_t n = read(first->master, buf, sizeof buf);
            if (n > 0)
                direct.append(buf, static_cast<std::size_t>(n));
        }
    }
    EXPECT_NE(direct.find("got:two"), std::string::npos);
    EXPECT_EQ(s->capture(10)->find("got:two"), std::string::npos);

    ASSERT_TRUE(s->detach());
    EXPECT_EQ(s->state(), SessionState::Detached);
    ASSERT_TRUE(s->detach()); // detaching a detached session is fine
    ASSERT_TRUE(s->send("three", true));
    ASSERT_TRUE(eventually([&] { return s->capture(10)->find("got:three") != std::string::npos; }));
    auto second = s->attachFd();
    ASSERT_TRUE(second);
    EXPECT_NE(second->history.find("got:three"), std::string::npos);
}

TEST(SessionNative, ExitWhileAttachedIsReportedAtOnce) {
    EventLog log;
    auto s = makeSession("read x; exit 1", &log);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->attachFd());
    ASSERT_TRUE(s->send("", true));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(eventually([&] { return s->state() == SessionState::Terminated; }));
    EXPECT_EQ(s->exitStatus(), 256);
    std::lock_guard l(log.lock);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].kind, SessionEvent::Kind::Exited);
    EXPECT_EQ(log.events[0].exitCode, 1);
    EXPECT_EQ(log.events[0].signal, std::nullopt);
    EXPECT_EQ(log.events[0].sessionId, "sess-test");
}

TEST(SessionNative, ExitWhileDetachedIsReportedByTerminate) {
    EventLog log;
    auto s = makeSession("exit 3", &log);
    ASSERT_TRUE(s);
    ASSERT_TRUE(eventually([&] { return s->state() == SessionState::Terminated; }));
    EXPECT_EQ(s->exitStatus(), std::nullopt);
    EXPECT_EQ(log.size(), 0u);
    auto attach = s->attachFd();
    ASSERT_FALSE(attach);
    EXPECT_EQ(attach.error(), Error::SessionTerminated);
    EXPECT_EQ(s->detach().error(), Error::SessionTerminated);
    s->terminate();
    EXPECT_EQ(s->exitStatus(), 3 << 8);
    ASSERT_TRUE(log.waitFor(1));
    std::lock_guard l(log.lock);
    EXPECT_EQ(log.events[0].exitCode, 3);
}

// The child ends while a process it left behind still holds the terminal. The session leader's
// end also hangs the terminal up, and the reader sees whichever comes first: the child's end
// through its pidfd (reaped at once, with its status), or the hang-up (terminated; terminate()
// reaps it, as when the terminal is not held). Either way the status and the one exit event
// come before the process left behind ends.
TEST(SessionNative, ExitWhileDetachedWithTheTerminalStillHeldIsReaped) {
    EventLog log;
    auto s = makeSession("(trap '' HUP; sleep 8) & exit 4", &log);
    ASSERT_TRUE(s);
    ASSERT_TRUE(eventually([&] { return s->state() == SessionState::Terminated; }, 6s)); // before the sleep ends
    if (!s->exitStatus())
        s->terminate();
    EXPECT_EQ(s->exitStatus(), 4 << 8);
    ASSERT_TRUE(log.waitFor(1));
    std::lock_guard l(log.lock);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].kind, SessionEvent::Kind::Exited);
    EXPECT_EQ(log.events[0].exitCode, 4);
}

TEST(SessionNative, TerminateEscalatesToKill) {
    EventLog log;
    auto s = makeSession("trap '' TERM; echo ready; while :; do sleep 1; done", &log);
    ASSERT_TRUE(s);
    ASSERT_TRUE(eventually([&] { return s->capture(5)->find("ready") != std::string::npos; }));
    auto start = Clock::now();
    s->terminate();
    auto took = Clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_EQ(s->state(), SessionState::Terminated);
    ASSERT_TRUE(s->exitStatus());
    EXPECT_TRUE(WIFSIGNALED(*s->exitStatus()) && WTERMSIG(*s->exitStatus()) == SIGKILL);
    ASSERT_TRUE(log.waitFor(1));
    std::lock_guard l(log.lock);
    EXPECT_EQ(log.events[0].signal, 9);
    EXPECT_EQ(log.events[0].exitCode, std::nullopt);
}

// Foreground changes while attached, the first right after the attach and the second after the
// terminal has been quiet for a while (the reader then sleeps until output comes).
TEST(SessionNative, ForegroundChangesWhileAttached) {
    EventLog log;
    CreateOptions o;
    o.id = "sess-fg";
    o.shell = "/bin/bash";
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "PS1=$ ", "HOME=/nonexistent"};
    o.sink = log.sink;
    auto created = NativeSession::create(std::move(o));
    ASSERT_TRUE(created);
    auto s = *created;
    auto attachment = s->attachFd();
    ASSERT_TRUE(attachment);
    ASSERT_GE(attachment->journal, 0);
    auto journal = OutputJournal::open(attachment->journal);
    ASSERT_TRUE(journal);
    // Keep the terminal drained and recorded the way an attached client does.
    std::mutex outputLock;
    std::string output;
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        char buf[1024];
        while (!stop) {
            struct pollfd p {
                attachment->master, POLLIN, 0
            };
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = read(attachment->master, buf, sizeof buf);
            if (n <= 0)
                break;
            journal->append(std::string_view(buf, static_cast<std::size_t>(n)));
            std::lock_guard l(outputLock);
            output.append(buf, static_cast<std::size_t>(n));
        }
    });
    struct StopDrain {
        std::atomic<bool> &stop;
        std::thread &drain;
        ~StopDrain() {
            stop = true;
            drain.join();
        }
    } stopDrain{stop, drain};
    auto event = [&](std::size_t i) {
        std::lock_guard l(log.lock);
        return log.events.at(i);
    };

    ASSERT_TRUE(s->send("sleep 2 | cat; echo done-$((1+1))", true));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(event(0).kind, SessionEvent::Kind::ForegroundChanged);
    EXPECT_EQ(event(0).comm, "sleep"); // a pipeline is reported once, by its group leader
    EXPECT_EQ(event(0).argv, (std::vector<std::string>{"sleep", "2"}));
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(log.size(), 1u); // no second report while the same group runs

    // Back at the prompt (the shell's own group is not reported) and quiet, then a new command.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard l(outputLock);
        return output.find("done-2") != std::string::npos;
    }));
    std::this_thread::sleep_for(1500ms); // past the checks that follow the prompt's output
    ASSERT_TRUE(s->send("sleep 5", true));
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(event(1).comm, "sleep");
    EXPECT_EQ(event(1).argv, (std::vector<std::string>{"sleep", "5"}));
    EXPECT_NE(event(1).pid, event(0).pid);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace ptysessiontest
