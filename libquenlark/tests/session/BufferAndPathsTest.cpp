// Scrollback ring, the attached client's output journal, daemon options, socket and pid-file
// paths, and argument records.
#include "session/DaemonOptions.h"
#include "session/DaemonPaths.h"
#include "session/ForegroundTracker.h"
#include "session/OutputJournal.h"
#include "session/ScrollbackBuffer.h"

#include "../EnvGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bufferandpathstest {

using namespace quenlark::session;

TEST(SessionScrollback, RingKeepsNewestBytes) {
    struct Case {
        const char *name;
        std::size_t capacity;
        std::vector<std::string> appends;
        std::string expected;
        std::size_t expectedStart;
    };
    const Case cases[] = {
        {"overflow in one append", 4, {"abcdef"}, "cdef", 0},
        {"wrap across appends", 4, {"abc", "de"}, "bcde", 1},
        {"exactly the capacity replaces", 4, {"xy", "abcd"}, "abcd", 0},
        {"capacity zero holds one byte", 0, {"ab", "c"}, "c", 0},
        {"empty append changes nothing", 4, {"ab", ""}, "ab", 0},
        {"many small wraps", 3, {"a", "b", "c", "d", "e"}, "cde", 2},
    };
    for (const auto &c : cases) {
        ScrollbackBuffer buffer(c.capacity);
        for (const auto &a : c.appends)
            buffer.append(a);
        EXPECT_EQ(buffer.snapshot(), c.expected) << c.name;
        EXPECT_EQ(buffer.start(), c.expectedStart) << c.name;
    }
}

TEST(SessionScrollback, CaptureLastLines) {
    struct Case {
        std::string history;
        std::size_t lines;
        std::string expected;
    };
    const Case cases[] = {
        {"a\nb\nc\n", 2, "b\nc\n"},
        {"a\nb\nc\n", 1, "c\n"},
        {"a\nb\nc\n", 10, "a\nb\nc\n"},
        {"a\nb\nc", 1, "c"},
        {"a\r\nb\r\n", 1, "b\r\n"},
        {"\n", 1, "\n"},
        {"a\nb\n", 0, ""},
        {"", 3, ""},
        {"\n\n\n", 2, "\n\n"},
    };
    for (const auto &c : cases) {
        ScrollbackBuffer buffer(64);
        buffer.append(c.history);
        EXPECT_EQ(buffer.captureLastLines(c.lines), c.expected) << testing::PrintToString(c.history) << " " << c.lines;
    }
    // Lines wrapped around the ring's end.
    ScrollbackBuffer ring(10);
    ring.append("xx\n");
    ring.append("one\n");
    ring.append("two\n");
    EXPECT_EQ(ring.start(), 1u);
    EXPECT_EQ(ring.snapshot(), "x\none\ntwo\n");
    EXPECT_EQ(ring.captureLastLines(2), "one\ntwo\n");
}

// The daemon makes the journal, the client maps the same file from the passed descriptor and
// writes; the daemon reads what the client wrote, the newest `capacity` bytes in order.
TEST(SessionOutputJournal, WhatTheClientWritesTheDaemonReads) {
    struct Case {
        const char *name;
        std::size_t capacity;
        std::vector<std::vector<std::string>> appends; // each append as its spans
        std::string expected;
    };
    const Case cases[] = {
        {"nothing written", 8, {}, ""},
        {"one append", 8, {{"abc"}}, "abc"},
        {"spans in order", 8, {{"ab", "", "cd"}}, "abcd"},
        {"wrap across appends", 4, {{"abc"}, {"de"}}, "bcde"},
        {"more than the ring in one append", 4, {{"abcdef"}}, "cdef"},
        {"more than the ring across spans", 4, {{"ab", "cd", "ef"}}, "cdef"},
        {"exactly the capacity", 4, {{"xy"}, {"abcd"}}, "abcd"},
        {"capacity zero holds one byte", 0, {{"ab"}, {"c"}}, "c"},
    };
    for (const auto &c : cases) {
        auto daemon = OutputJournal::create(c.capacity);
        ASSERT_TRUE(daemon) << c.name;
        auto client = OutputJournal::open(fcntl(daemon->fd(), F_DUPFD_CLOEXEC, 0));
        ASSERT_TRUE(client) << c.name;
        EXPECT_EQ(client->fd(), -1) << c.name;
        for (const auto &spans : c.appends) {
            std::vector<iovec> pieces;
            std::size_t total = 0;
            for (const auto &s : spans) {
                pieces.push_back({const_cast<char *>(s.data()), s.size()});
                total += s.size();
            }
            client->append(pieces.data(), static_cast<int>(pieces.size()), total);
        }
        EXPECT_EQ(daemon->contents(), c.expected) << c.name;
    }
    // A read span longer than what the read filled: only the filled bytes count.
    auto daemon = OutputJournal::create(16);
    ASSERT_TRUE(daemon);
    char free[8] = {'x', 'y', 'z', 0, 0, 0, 0, 0};
    iovec span{free, sizeof free};
    daemon->append(&span, 1, 3);
    EXPECT_EQ(daemon->contents(), "xyz");
}

TEST(SessionOutputJournal, OnlyAJournalOpens) {
    const int other = memfd_create("not-a-journal", MFD_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ftruncate(other, 4096), 0);
    auto opened = OutputJournal::open(other); // closes it either way
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), Error::InvalidArgument);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[1]);
    EXPECT_FALSE(OutputJournal::open(pipeFds[0]));
    EXPECT_EQ(fcntl(pipeFds[0], F_GETFD), -1) << "the descriptor is the journal's, also on failure";
}

TEST(SessionDaemonOptions, ParsesLeftToRight) {
    struct Case {
        std::vector<std::string_view> args;
        std::string expected; // "help", "error:<name>" or "<socket>|<idle>"
    };
    const Case cases[] = {
        {{}, "-|3600"},
        {{"--socket", "/a", "--socket", "/b"}, "/b|3600"},
        {{"--idle-seconds", "-5"}, "-|-5"},
        {{"--idle-seconds", "+7"}, "-|7"},
        {{"--idle-seconds", "9223372036854775807"}, "-|9223372036854775807"},
        {{"--idle-seconds", "-9223372036854775808"}, "-|-9223372036854775808"},
        {{"--idle-seconds", "9223372036854775808"}, "error:Overflow"},
        {{"--idle-seconds", "1x"}, "error:InvalidCharacter"},
        {{"--idle-seconds", ""}, "error:InvalidCharacter"},
        {{"--idle-seconds", "-"}, "error:InvalidCharacter"},
        {{"--idle-seconds"}, "error:MissingIdleSeconds"},
        {{"--socket"}, "error:MissingSocketPath"},
        {{"--help", "bogus"}, "help"},
        {{"-h"}, "help"},
        {{"bogus", "--help"}, "error:UnknownArgument"},
    };
    for (const auto &c : cases) {
        auto r = parseDaemonOptions(c.args);
        std::string got;
        if (!r)
            got = "error:" + std::string(errorName(r.error()));
        else if (r->help)
            got = "help";
        else
            got = r->socketPath.value_or("-") + "|" + std::to_string(r->idleSeconds);
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.args);
    }
}

using quenlark::test::EnvGuard;

TEST(SessionDaemonPaths, SocketAndPidFileRules) {
    struct Case {
        const char *runtime;
        const char *home;
        std::string socket;
        std::string pid;
    };
    const Case cases[] = {
        {"/run/user/501", "/home/a", "/run/user/501/quenlark-sessions.sock", "/home/a/.quenlark/session-daemon.pid"},
        {"/run/user/501/", "/home/a", "/run/user/501/quenlark-sessions.sock", "/home/a/.quenlark/session-daemon.pid"},
        {"", "/Users/a", "/Users/a/.quenlark/sessions.sock", "/Users/a/.quenlark/session-daemon.pid"},
        {nullptr, "/Users/a/", "/Users/a/.quenlark/sessions.sock", "/Users/a/.quenlark/session-daemon.pid"},
        {nullptr, nullptr, "/tmp/.quenlark/sessions.sock", "/tmp/.quenlark/session-daemon.pid"},
        {nullptr, "", "/tmp/.quenlark/sessions.sock", "/tmp/.quenlark/session-daemon.pid"},
    };
    for (const auto &c : cases) {
        EnvGuard runtime("XDG_RUNTIME_DIR", c.runtime);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(paths::defaultSocketPath(), c.socket);
        EXPECT_EQ(paths::pidPath(), c.pid);
        // The default socket keeps the default pid file; any other socket has its own.
        EXPECT_EQ(paths::pidPathFor(c.socket), c.pid);
    }
    EnvGuard home("HOME", "/home/a");
    const std::string a = paths::pidPathFor("/srv/a.sock");
    const std::string b = paths::pidPathFor("/srv/b.sock");
    for (const std::string &p : {a, b}) {
        EXPECT_TRUE(p.starts_with("/home/a/.quenlark/session-daemon-")) << p;
        EXPECT_TRUE(p.ends_with(".pid")) << p;
        EXPECT_EQ(p.size(), std::string("/home/a/.quenlark/session-daemon-.pid").size() + 16) << p;
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(paths::pidPathFor("/srv/a.sock"), a);
    EXPECT_EQ(paths::join("a/", "/b"), "a/b");
    EXPECT_EQ(paths::join("", "b"), "b");
    EXPECT_EQ(paths::absolute("/x"), "/x");
    EXPECT_TRUE(paths::absolute("rel.sock").starts_with("/"));
}

TEST(SessionDaemonPaths, PidFileIsPrivateAndNeverFollowsLinks) {
    char tmpl[] = "/tmp/qlk-pid-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string path = dir + "/.quenlark/session-daemon.pid";
    ASSERT_TRUE(paths::writePidFile(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::to_string(getpid()) + "\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir + "/.quenlark").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted at the pid path is not followed.
    std::string target = dir + "/target";
    unlink(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    auto r = paths::writePidFile(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::SymLinkLoop);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    std::system(("rm -rf " + dir).c_str());
}

TEST(SessionForeground, ArgumentRecordsAndReporting) {
    using V = std::vector<std::string>;
    EXPECT_EQ(parseArgumentRecord(std::string("vim\0-u\0NONE\0", 12), "/usr/bin/vim"), (V{"vim", "-u", "NONE"}));
    EXPECT_EQ(parseArgumentRecord(std::string("a\0\0\0b", 5), ""), (V{"a", "b"}));
    EXPECT_EQ(parseArgumentRecord(std::string("\0\0", 2), "/bin/x"), (V{"/bin/x"}));
    EXPECT_EQ(parseArgumentRecord("", ""), V{});
    EXPECT_EQ(parseArgumentRecord("last", ""), (V{"last"}));

    ForegroundTracker tracker(100);
    EXPECT_FALSE(tracker.shouldEmitForPgid(100)); // the shell itself, never reported
    EXPECT_FALSE(tracker.shouldEmitForPgid(0));
    EXPECT_FALSE(tracker.shouldEmitForPgid(-1));
    EXPECT_TRUE(tracker.shouldEmitForPgid(200));
    EXPECT_FALSE(tracker.shouldEmitForPgid(200)); // still the same group
    EXPECT_FALSE(tracker.shouldEmitForPgid(100)); // back to the shell
    EXPECT_TRUE(tracker.shouldEmitForPgid(200));  // the same group again after another one

    auto self = resolveProcessInfo(getpid());
    ASSERT_TRUE(self) << errorName(self.error());
    EXPECT_EQ(self->pid, getpid());
    EXPECT_FALSE(self->argv.empty());
    EXPECT_EQ(self->comm, program_invocation_short_name); // session_unit, or a sanitizer's build of it
}

} // namespace bufferandpathstest
