// The session-daemon client against a scripted fake daemon (reply decoding,
// notifications on the way, time limits, when a daemon is started) and
// against the real quenlark-session-daemon in a socket directory of the test
// (every request, attach with a working descriptor, one start for two
// callers, a daemon that is not our child).
#include "terminal/SessionController.h"
#include "terminal/SessionHelperLookup.h"

#include "support/SessionDaemonSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Quenlark;
using namespace testsupport;
using Error = SessionControllerError;

namespace {

// A daemon that answers each connection with the next scripted text (then
// closes), recording the request lines. "HANG" keeps the connection open.
class FakeDaemon {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns; until serve() accepts it, the connection waits in the backlog.
    explicit FakeDaemon(std::string path) : m_path(std::move(path)) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of the array, and the zero-initialised address supplies
        // the terminating null.
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 16);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown() makes the accept() that serve() is
    // blocked in return with an error, which ends its loop. Only then can join() come back. The
    // thread has to end before the members go, since it uses the mutex, the queue and the line
    // list.
    ~FakeDaemon() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        ::unlink(m_path.c_str());
    }
    // Queue the reply before making the request it is meant for. A connection that finds the queue
    // empty is recorded and closed with no bytes sent.
    void script(std::string reply) {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(reply));
    }
    // Returns a copy taken under the lock, because the serving thread may append while the test
    // reads.
    std::vector<std::string> lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Serves one connection at a time on the daemon's thread. It reads byte by byte up to the
    // first line feed, so a request is one line, and records that line before answering. A test
    // that has seen its reply will therefore find the request in lines().
    void serve() {
        // Connections left hanging are kept here and closed only when the loop ends, so their
        // clients see neither data nor an end of stream before the fake daemon is destroyed.
        std::vector<int> open;
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                break;
            std::string line;
            char c;
            while (::read(client, &c, 1) == 1 && c != '\n')
                line += c;
            std::string reply;
            {
                // The lock covers only the two containers and is released before the write, so a
                // slow client cannot block script() or lines().
                std::lock_guard lock(m_mutex);
                m_lines.push_back(line);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            if (reply == "HANG") {
                open.push_back(client);
                continue;
            }
            (void)!::write(client, reply.data(), reply.size());
            ::close(client);
        }
        for (const int fd : open)
            ::close(fd);
    }

    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
    // Atomic because the destructor sets it on the test's thread while serve() reads it on its
    // own.
    std::atomic<bool> m_stop{false};
    // Guards m_replies and m_lines, the two members that both threads touch while the daemon runs.
    std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_lines;
};

} // namespace

// One controller runs through all the cases, so its request ids go up by one with each. The id
// inside a scripted reply must equal the position of its case: the ninth case answers with 9, and
// a case inserted in the middle shifts the ids of those after it.
TEST(SessionControllerReplies, DecodingFollowsTheReplyTable) {
    SocketDirectory directory;
    FakeDaemon daemon(directory.socket());
    SessionController controller(daemonOptions(directory.socket()));
    struct Case {
        const char *name;
        // The raw bytes sent back, including the line feed where there is one; the cases about
        // framing depend on its absence.
        std::string reply;
        std::optional<Error> error; // absent: success
    };
    // Leaves out rows on purpose, so that the success cases can check that a member which was not
    // sent stays absent instead of becoming zero.
    const std::string info = R"({"id":"s1","title":"t","pid":42,"state":"running","cwd":"/w","shell":"/bin/sh"})";
    const Case cases[] = {
        {"an error wins over a result",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"session not found"},"result":{}})"
         "\n",
         Error::rpcError(-32000, "session not found")},
        {"a null error is ignored", R"({"id":2,"error":null,"result":)" + info + "}\n", std::nullopt},
        {"an empty error object",
         R"({"id":3,"error":{}})"
         "\n",
         Error::rpcError(-1, "unknown error")},
        {"a code that is no integer",
         R"({"id":4,"error":{"code":"x","message":"m"}})"
         "\n",
         Error::rpcError(-1, "m")},
        {"no result",
         R"({"id":5})"
         "\n",
         Error::decodingFailed("missing result")},
        {"not JSON", "nonsense\n", Error::decodingFailed("invalid JSON response")},
        {"closed without a reply", "", Error::daemonUnavailable(Error::Unavailable::other, "connection closed")},
        {"a last line without its line feed", R"({"id":8,"result":)" + info + "}", std::nullopt},
        {"notifications and other ids on the way are skipped",
         R"({"jsonrpc":"2.0","method":"foreground_changed","params":{"session_id":"x"}})"
         "\n"
         R"({"id":99,"result":{"id":"other"}})"
         "\n"
         R"({"id":9,"result":)" +
             info + "}\n",
         std::nullopt},
        {"a session without an id",
         R"({"id":10,"result":{"title":"t"}})"
         "\n",
         Error::decodingFailed("member \"id\" is missing or not a string")},
    };
    for (const Case &c : cases) {
        daemon.script(c.reply);
        const auto result = run(controller.info("s1"));
        if (c.error) {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().description();
            EXPECT_EQ(result->id, "s1") << c.name;
            EXPECT_EQ(result->pid, 42) << c.name;
            EXPECT_EQ(result->cwd, "/w") << c.name;
            EXPECT_FALSE(result->rows.has_value()) << c.name;
        }
    }
    // Ids count from 1 whatever the outcome; params always an object.
    const auto lines = daemon.lines();
    // One line for each case shows that a failed request is not silently repeated: a retry after
    // the connection closed without a reply would add an eleventh line.
    ASSERT_EQ(lines.size(), std::size(cases));
    // Both sides are parsed before comparing, so the order of members in the request does not
    // matter here.
    EXPECT_EQ(nlohmann::json::parse(lines[0]),
              nlohmann::json::parse(R"({"jsonrpc":"2.0","id":1,"method":"session.info","params":{"sessionId":"s1"}})"));
    EXPECT_EQ(nlohmann::json::parse(lines[9])["id"], 10);
}

// Replies here carry as little as possible, to pin what the client fills in for members that are
// missing, and which optional request members it leaves out.
TEST(SessionControllerReplies, RequestShapesAndDefaults) {
    SocketDirectory directory;
    FakeDaemon daemon(directory.socket());
    SessionController controller(daemonOptions(directory.socket()));
    daemon.script(R"({"id":1,"result":{}})"
                  "\n");
    const auto ping = run(controller.ping());
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(ping->version, "");
    EXPECT_EQ(ping->sessions, 0);
    daemon.script(R"({"id":2,"result":{"id":"s"}})"
                  "\n");
    const auto created = run(controller.create({}));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->state, "running");
    daemon.script(R"({"id":3,"result":{"id":"s"}})"
                  "\n");
    // Unset and empty are different: an empty title and an empty env map are both sent, whereas
    // the default options above send nothing but 24 rows and 80 columns.
    SessionController::CreateOptions withEnv;
    withEnv.env = std::map<std::string, std::string>{};
    withEnv.title = "";
    ASSERT_TRUE(run(controller.create(withEnv)).has_value());
    daemon.script(R"({"id":4,"result":{}})"
                  "\n");
    const auto captured = run(controller.capture("s", 200));
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(*captured, "");
    daemon.script(R"({"id":5})"
                  "\n");
    EXPECT_TRUE(run(controller.terminate("s")).has_value()); // no result needed

    const auto lines = daemon.lines();
    // Compared as text, unlike the others, so this also fixes the member order and the empty
    // params object that is written when a request has no arguments.
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","id":1,"method":"daemon.ping","params":{}})");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["params"], nlohmann::json::parse(R"({"rows":24,"cols":80})"));
    EXPECT_EQ(nlohmann::json::parse(lines[2])["params"],
              nlohmann::json::parse(R"({"rows":24,"cols":80,"title":"","env":{}})"));
    EXPECT_EQ(nlohmann::json::parse(lines[3])["params"], nlohmann::json::parse(R"({"sessionId":"s","lines":200})"));
}

// The fake daemon accepts and reads the request but never answers. That has to come back as
// timedOut, and a daemon that holds the socket, even a silent one, must not lead to a second
// start.
TEST(SessionControllerReplies, AWedgedDaemonTimesOutAndIsNotReplaced) {
    SocketDirectory directory;
    FakeDaemon daemon(directory.socket());
    SessionControllerOptions options = daemonOptions(directory.socket());
    // A short limit keeps the test quick, as the hanging connection makes it wait the whole time.
    options.limits.reply = std::chrono::milliseconds(300);
    SessionController controller(options);
    daemon.script("HANG");
    const auto result = run(controller.ensureDaemonRunning());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().unavailable(), Error::Unavailable::timedOut);
    // An odd answer to the ping does not start a daemon either.
    daemon.script("garbage\n");
    EXPECT_FALSE(run(controller.ensureDaemonRunning()).has_value());
    // Checked after both failures, so the zero covers the time-out and the unreadable answer
    // alike.
    EXPECT_EQ(controller.daemonsStarted(), 0);
}

TEST(SessionControllerReplies, NoDaemonExecutableStartsNothing) {
    SocketDirectory directory;
    SessionControllerOptions options = daemonOptions(directory.socket());
    options.daemonExecutable = directory.path() + "/missing";
    SessionController controller(options);
    const auto result = run(controller.ensureDaemonRunning());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), Error::Kind::daemonUnavailable);
    EXPECT_EQ(controller.daemonsStarted(), 0);
    // An explicitly given socket path comes back unchanged.
    EXPECT_EQ(daemonSocketPath(directory.socket()), directory.socket());
}

TEST(SessionControllerDaemon, StartsOneDaemonAndServesEveryRequest) {
    SocketDirectory directory;
    // The daemon's shells are login shells; a home of their own keeps the
    // machine's profile out of the test.
    QTemporaryDir home;
    // Set before the first daemon start, because a process that is already running does not see
    // later changes to our environment.
    qputenv("HOME", home.path().toUtf8());
    SessionController controller(daemonOptions(directory.socket()));
    // Two callers at once with no daemon: one start.
    auto first = controller.ensureDaemonRunning();
    // Both tasks exist before either is run to its end, so the two calls overlap; awaiting the
    // first before creating the second would not test sharing one start.
    auto second = controller.ensureDaemonRunning();
    ASSERT_TRUE(run(std::move(first)).has_value());
    ASSERT_TRUE(run(std::move(second)).has_value());
    EXPECT_EQ(controller.daemonsStarted(), 1);
    // The daemon outlives us by design: stop it however the test ends.
    const DaemonShutdown stopDaemon(controller);
    const auto ping = run(controller.ping());
    ASSERT_TRUE(ping.has_value());
    EXPECT_NE(parentOf(ping->pid), ::getpid()); // detached: it outlives the application

    SessionController::CreateOptions options;
    options.title = "work";
    options.cwd = directory.path();
    // The shell has to expand this variable for the wait below to succeed. The typed command,
    // echoed by the terminal, contains "mark-$QLK_MARK" and so cannot match "mark-from-env" by
    // itself.
    options.env = std::map<std::string, std::string>{{"QLK_MARK", "from-env"}};
    options.rows = 30;
    options.cols = 100;
    const auto created = run(controller.create(options));
    ASSERT_TRUE(created.has_value()) << created.error().description();
    const std::string id = created->id;
    EXPECT_EQ(created->title, "work");
    EXPECT_EQ(created->cwd, directory.path());

    // The output is awaited before any Enter key is sent separately, so the last argument has to
    // submit the line as well as type it.
    ASSERT_TRUE(run(controller.send(id, "echo \"mark-$QLK_MARK\"", true)).has_value());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll is a new request; a failed capture counts as "not yet" instead of ending
            // the test.
            const auto text = run(controller.capture(id, 50));
            return text && text->find("mark-from-env") != std::string::npos;
        },
        20000));
    EXPECT_TRUE(run(controller.resize(id, 120, 40)).has_value());
    EXPECT_TRUE(run(controller.sendKey(id, "Enter")).has_value());
    const auto listed = run(controller.list());
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, id);

    // Attach hands over the pty master: what we write reaches the shell.
    const auto attached = run(controller.attach(id));
    // The result holds two open descriptors, the terminal and the connection, and this test closes
    // both itself once the second attach has been refused.
    ASSERT_TRUE(attached.has_value()) << attached.error().description();
    EXPECT_EQ(attached->info.id, id);
    const std::string marker = directory.path() + "/via-fd";
    // A carriage return is what the Enter key sends to a terminal; it makes the shell run the
    // line.
    const std::string line = "touch " + marker + "\r";
    ASSERT_EQ(::write(attached->fd, line.data(), line.size()), ssize_t(line.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 20000));
    // A second attach is refused while the first holds the session.
    const auto again = run(controller.attach(id));
    ASSERT_FALSE(again.has_value());
    // An rpcError means that the daemon answered and declined, as opposed to being out of reach.
    EXPECT_EQ(again.error().kind(), Error::Kind::rpcError);
    ::close(attached->fd);
    ::close(attached->connection);

    ASSERT_TRUE(run(controller.terminate(id)).has_value());
    const auto gone = run(controller.info(id));
    ASSERT_FALSE(gone.has_value());
    // The real daemon gives the same code and text that the first scripted case of the reply table
    // uses.
    EXPECT_EQ(gone.error(), Error::rpcError(-32000, "session not found"));
}

TEST(SessionHelperLookup, CandidatesInOrderAndOnlyTrustedOnes) {
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    // The mode is set with chmod after the file is written, so the umask of the test run has no
    // influence on it.
    const auto makeExecutable = [](const std::string &path, mode_t mode) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), mode);
    };
    const std::string app = base + "/app/libexec";
    makeExecutable(base + "/app/bin/quenlark-session-daemon", 0755);
    makeExecutable(base + "/env/quenlark-session-daemon", 0755);
    makeExecutable(base + "/path/quenlark-session-daemon", 0755);
    // All three sources hold a match at this point except the application's own directory, so the
    // result shows the precedence. The relative entry in the search path has nothing to offer; the
    // usable one comes after it.
    SessionHelperSearch search{app, base + "/env/quenlark-session-daemon", "relative:" + base + "/path"};
    EXPECT_EQ(locateSessionExecutable("quenlark-session-daemon", search), base + "/env/quenlark-session-daemon");
    // An override that points to nothing is not an error: the search goes on, here to the bin
    // directory next to libexec.
    search.environmentPath = base + "/env/missing";
    EXPECT_EQ(locateSessionExecutable("quenlark-session-daemon", search), base + "/app/bin/quenlark-session-daemon");
    makeExecutable(app + "/quenlark-session-daemon", 0755); // beside the executable wins
    EXPECT_EQ(locateSessionExecutable("quenlark-session-daemon", search), app + "/quenlark-session-daemon");
    // Writable by others, or not executable: passed over.
    ::chmod((app + "/quenlark-session-daemon").c_str(), 0777);
    ::chmod((base + "/app/bin/quenlark-session-daemon").c_str(), 0644);
    // With the first two candidates ruled out by modes 0777 and 0644, only the search path is
    // left.
    EXPECT_EQ(locateSessionExecutable("quenlark-session-daemon", search), base + "/path/quenlark-session-daemon");
    ::chmod((base + "/path/quenlark-session-daemon").c_str(), 0775);
    // Write permission for the group alone (0775) is enough to pass a file over, and with no
    // candidate left the result is empty.
    EXPECT_EQ(locateSessionExecutable("quenlark-session-daemon", search), std::nullopt);
}
