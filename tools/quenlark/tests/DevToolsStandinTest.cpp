// The `quenlark` stand-in's live-run methods, driven as a program in a
// throw-away project: a dev-tools stream follows a run as it moves (its
// deltas rebuild exactly the snapshots of their frames), a jump rewinds the
// run and a stream that sees it resyncs, the faults answer with their engine
// codes, the run-control names carry audit ids, the chat stream delivers the
// transcript as it grows, and the scale scenario keeps its figures.

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The stand-in started with arguments, a JSON object on standard input and
// extra environment, in `cwd`; standard output is read event by event.
class Standin {
public:
    Standin(const fs::path &cwd, const std::vector<std::string> &words, const json &input,
            const std::map<std::string, std::string> &environment = {}) {
        int in[2], out[2], err[2];
        // Close-on-exec drops the pipe ends the program must not inherit, while the copies made by
        // dup2() below stay open. If the child kept the write end of its own input, it would never
        // see that input end.
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        // Everything in this branch runs in the child, so the directory and the environment of the
        // test process stay as they are. It must end in execv() or _exit(), never return into the
        // test.
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(127);
            for (const auto &[name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            // The array points into `words` without copying, which is enough as the strings live
            // until execv(). The list must end with a null pointer.
            std::vector<char *> argv = {const_cast<char *>(QUENLARK_STANDIN)};
            for (const auto &word : words)
                argv.push_back(const_cast<char *>(word.c_str()));
            argv.push_back(nullptr);
            ::execv(QUENLARK_STANDIN, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // A command that never reads its input may end before this write: the
        // pipe is then closed, which is not a failure of the test.
        std::signal(SIGPIPE, SIG_IGN);
        // Written in one go and then closed, so the program sees the end of its input. A short
        // write counts as a failure, unless the reader has already gone.
        const std::string text = input.dump();
        if (::write(in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()) && errno != EPIPE)
            throw std::runtime_error("write");
        ::close(in[1]);
        // From here the stream owns the descriptor, so it is closed with fclose() only.
        m_out = ::fdopen(out[0], "r");
        m_errFd = err[0];
    }
    // Ends a program that still runs, so a test that stops early leaves no process behind. `m_pid`
    // is -1 once the child was collected, which keeps the kill from reaching an unrelated process
    // that got the same id.
    ~Standin() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_out)
            std::fclose(m_out);
        ::close(m_errFd);
    }

    // The next event (its name and data JSON); none at the end of the output.
    std::optional<std::pair<std::string, json>> nextEvent() {
        // Reads "event:" and "data:" lines up to the blank line that ends an event. Blank lines
        // before any content are skipped, several data lines are joined without a separator, and
        // an event cut off by the end of the output is dropped.
        std::string name, data;
        for (std::string line; readLine(line);) {
            if (line.empty() && (!name.empty() || !data.empty()))
                return std::pair(name, json::parse(data));
            if (line.starts_with("event: "))
                name = line.substr(7);
            else if (line.starts_with("data: "))
                data += line.substr(6);
        }
        return std::nullopt;
    }
    // Returns only when the program closes its output. Call it before wait(): a program with more
    // output than the pipe holds would otherwise block on writing while the test waits for it to
    // end.
    std::string allOutput() {
        std::string text;
        for (std::string line; readLine(line);)
            text += line + "\n";
        return text;
    }
    // Exit status once the program ends (-1 after a signal), and its error output.
    int wait() {
        int status = 0;
        // After the child was collected, further calls skip waitpid() and return the stored
        // status, so wait() can be called more than once.
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return m_status;
    }
    // The same with a deadline: none while it still runs then.
    std::optional<int> waitFor(std::chrono::seconds limit) {
        // Asks every 10 ms without blocking. The deadline is checked after the attempt, so a
        // program that has already ended is noticed even with a limit of zero.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_pid = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            ::usleep(10'000);
        }
        return m_status;
    }
    // Stops reading: the read end of its standard output is closed.
    void closeOutput() {
        if (m_out)
            std::fclose(m_out);
        // Keeps the destructor from closing the stream twice. No event or line can be read after
        // this, as readLine() needs the stream.
        m_out = nullptr;
    }
    std::string errorOutput() {
        std::string text;
        char buffer[4096];
        // Reads to the end, so it blocks for as long as the program keeps its error output open;
        // the tests call it after the program has ended.
        for (ssize_t n; (n = ::read(m_errFd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    // An empty line still returns true, so false means the end of the output and nothing else. A
    // last line without a newline is returned as a line as well.
    bool readLine(std::string &line) {
        line.clear();
        for (int c; (c = std::fgetc(m_out)) != EOF;) {
            if (c == '\n')
                return true;
            line += static_cast<char>(c);
        }
        return !line.empty();
    }

    // -1 means there is no child left to wait for or to kill.
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    int m_errFd = -1;
    // Stays -1 until the child has been collected with a normal exit, so it never reads as success
    // by accident.
    int m_status = -1;
};

// Searches depth first and returns a pointer into the tree itself, or null. The pointer is good
// only until a children list on its path changes.
json *findNodeIn(json &tree, std::int64_t id) {
    if (tree["id"] == id)
        return &tree;
    for (auto &child : tree["children"]) {
        if (json *found = findNodeIn(child, id))
            return found;
    }
    return nullptr;
}

// For ids that must exist: a missing one throws, which fails the test instead of letting an
// operation pass unnoticed.
json &findNode(json &tree, std::int64_t id) {
    json *found = findNodeIn(tree, id);
    if (!found)
        throw std::out_of_range("no node " + std::to_string(id));
    return *found;
}

// Applies a delta's operations to a tree as the application does.
void applyOps(json &tree, const json &ops) {
    // The operations are applied in order, as a later one may refer to a node or an index that an
    // earlier one created.
    for (const auto &op : ops) {
        const std::string name = op["op"];
        if (name == "replaceRoot") {
            tree = op["node"];
        } else if (name == "addNode") {
            auto &children = findNode(tree, op["parentId"])["children"];
            // The index counts positions before the insertion, so with two children 0 puts the
            // node first and 2 appends it.
            children.insert(children.begin() + op["index"].get<std::ptrdiff_t>(), op["node"]);
        } else if (name == "removeNode") {
            bool removed = false;
            // Looks through the tree for the parent, since the operation names only the node.
            // `removed` stops the loops on every level, and the return right after erase() is
            // needed because the iterator is no longer valid then.
            std::function<void(json &)> remove = [&](json &node) {
                auto &children = node["children"];
                for (auto it = children.begin(); it != children.end() && !removed; ++it) {
                    if ((*it)["id"] == op["id"]) {
                        children.erase(it);
                        removed = true;
                        return;
                    }
                    remove(*it);
                }
            };
            remove(tree);
            // A failed assertion leaves applyOps() only; the calling test goes on and is marked as
            // failed.
            ASSERT_TRUE(removed) << op;
        } else if (name == "updateProps") {
            // Merges: properties the operation does not name keep their values.
            findNode(tree, op["id"])["props"].update(op["props"]);
        } else if (name == "updateTask") {
            json &node = findNode(tree, op["id"]);
            // A null task means the node has none. The key is erased rather than set to null,
            // since the rebuilt tree is compared with a fetched one and a null entry would make
            // them differ.
            if (op["task"].is_null())
                node.erase("task");
            else
                node["task"] = op["task"];
        } else {
            FAIL() << "unknown op " << name;
        }
    }
}

std::string stateOf(const json &tree, std::int64_t id) {
    // Copied because findNode() hands out a changeable reference and so needs a tree that is not
    // const.
    json copy = tree;
    return findNode(copy, id)["props"]["state"];
}

class DevToolsStandin : public ::testing::Test {
protected:
    DevToolsStandin() {
        // Process id and test name together keep tests that run side by side out of each other's
        // project. Anything an earlier process with the same id left there is removed first.
        m_project = fs::temp_directory_path() / ("quenlark-devtools-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_project);
        fs::create_directories(m_project / ".quenlark/workflows");
        // The word "Approval" is what gives a run its gate, so runs of review.tsx stop for
        // approval and runs of hello.tsx go straight through.
        std::ofstream(m_project / ".quenlark/workflows/review.tsx") << "export default () => <Approval />\n";
        std::ofstream(m_project / ".quenlark/workflows/hello.tsx") << "export default () => <Task />\n";
    }
    // The programs a test starts are its local objects, so they are killed and collected before
    // their project is deleted here.
    ~DevToolsStandin() override { fs::remove_all(m_project); }

    // Starts a run and returns its id. The program has ended by then; the run goes on because its
    // state follows from the stored times.
    std::string launch(const std::string &workflow) {
        Standin up(m_project, {"up", ".quenlark/workflows/" + workflow, "--detach", "true", "--format", "json"}, {});
        const json reply = json::parse(up.allOutput());
        EXPECT_EQ(up.wait(), 0);
        return reply["runId"];
    }
    json call(const std::string &method, const json &args, const std::map<std::string, std::string> &env = {}) {
        Standin child(m_project, {"runtime", "call", method}, args, env);
        const std::string out = child.allOutput();
        const int status = child.wait();
        // A failed program becomes a JSON object as well, so a table of cases can compare replies
        // and failures in the same way. An answer of {"ok": false} is a normal reply with status 0
        // and is returned as it stands.
        if (status != 0)
            return {{"exit", status}, {"stderr", child.errorOutput()}};
        return json::parse(out);
    }
    json snapshot(const std::string &runId, std::optional<std::int64_t> frame = std::nullopt) {
        // A null frame number asks for the latest frame, which waitForFrame() relies on.
        return call("getDevToolsSnapshot", {{"runId", runId}, {"frameNo", frame ? json(*frame) : json(nullptr)}});
    }
    // Waits (with a deadline) until the run's latest frame is `frame`.
    void waitForFrame(const std::string &runId, std::int64_t frame) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for exactly this frame, asked for about every 50 ms, so it suits a frame the run
        // rests at. Frame 3 of a review.tsx run is one: the gate holds it there.
        while (snapshot(runId)["frameNo"] != frame) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "frame " << frame << " never came";
            ::usleep(50'000);
        }
    }

    fs::path m_project;
};

} // namespace

TEST_F(DevToolsStandin, StreamFollowsARunAndItsDeltasRebuildEachFrame) {
    const std::string runId = launch("review.tsx");
    Standin stream(m_project, {"runtime", "stream", "streamDevTools"},
                   {{"runId", runId}, {"afterSeq", nullptr}, {"fromSeq", nullptr}});
    auto first = stream.nextEvent();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, "devtools");
    ASSERT_EQ(first->second["kind"], "snapshot");
    json tree = first->second["snapshot"]["root"];
    // The snapshot's sequence number is the starting point of the delta chain, and also the number
    // of its frame.
    std::int64_t seq = first->second["snapshot"]["seq"];
    EXPECT_EQ(first->second["snapshot"]["runState"]["runId"], runId);

    std::vector<std::string> rootStates = {stateOf(tree, 1)};
    std::optional<std::string> audit;
    while (auto next = stream.nextEvent()) {
        ASSERT_EQ(next->second["kind"], "delta") << next->second;
        const json &delta = next->second["delta"];
        // Each delta must start where the last one ended and go one step further. A lost or
        // repeated delta shows up here, before the trees are compared.
        ASSERT_EQ(delta["baseSeq"], seq);
        ASSERT_EQ(delta["seq"], seq + 1);
        seq = delta["seq"];
        applyOps(tree, delta["ops"]);
        // The frame the delta reaches, fetched on its own, is the same tree.
        const json frame = snapshot(runId, seq);
        ASSERT_EQ(frame["frameNo"], seq);
        ASSERT_EQ(frame["root"], tree) << "frame " << seq;
        // Only changes are noted, so the list holds the root's states in order without repeats,
        // however many frames each one lasts.
        if (rootStates.back() != stateOf(tree, 1))
            rootStates.push_back(stateOf(tree, 1));
        // The gate seen waiting on the stream is approved while it streams.
        if (stateOf(tree, 6) == "waiting-approval" && !audit) {
            EXPECT_EQ(snapshot(runId)["runState"]["blocked"], json({{"kind", "approval"}, {"nodeId", "review-gate"}}));
            // Sent by a second program while the stream is open, so the stream has to pick up the
            // change from the shared state. `audit` being set afterwards keeps a later frame from
            // approving again.
            const json reply =
                call("runs.approve", {{"runId", runId}, {"nodeId", "review-gate"}, {"iteration", nullptr}});
            ASSERT_EQ(reply["ok"], true) << reply;
            audit = reply["result"]["auditRowId"];
        }
    }
    // The stream ends by itself once the run has finished; the loop above relies on that.
    EXPECT_EQ(stream.wait(), 0);
    // Also fails when the gate was never seen waiting, as `audit` is then empty.
    EXPECT_EQ(audit, "audit-000001");
    EXPECT_EQ(rootStates, (std::vector<std::string>{"running", "waiting-approval", "running", "finished"}));
    EXPECT_EQ(seq, 7);
    // Three iterations were added as they started.
    json copy = tree;
    EXPECT_EQ(findNode(copy, 7)["children"].size(), 3u);
    // Iterations count from 0, so the third one carries number 2.
    EXPECT_EQ(findNode(copy, 10)["task"]["iteration"], 2);
}

TEST_F(DevToolsStandin, JumpRewindsTheRunAndAStreamResyncs) {
    const std::string runId = launch("review.tsx");
    waitForFrame(runId, 3); // waiting at the gate
    const json frame1 = snapshot(runId, 1);
    Standin stream(m_project, {"runtime", "stream", "streamDevTools"}, {{"runId", runId}, {"afterSeq", 3}});
    ASSERT_EQ(stream.nextEvent()->second["snapshot"]["seq"], 3); // a snapshot also after an after-seq

    const json result = call("jumpToFrame", {{"runId", runId}, {"frameNo", 1}, {"confirm", true}});
    EXPECT_EQ(result["ok"], true) << result;
    EXPECT_EQ(result["newFrameNo"], 1);
    // The run stood at frame 3 and goes back to 1, so frames 2 and 3 are deleted.
    EXPECT_EQ(result["deletedFrames"], 2);
    EXPECT_EQ(result["auditRowId"], "audit-000001");
    // The later frames are gone; the run stands at frame 1 and runs on from it.
    const json now = snapshot(runId);
    EXPECT_EQ(now["frameNo"], 1);
    // Compares only the state of these nodes with that of the frame fetched before the jump, not
    // the whole trees.
    for (const std::int64_t id : {1, 3, 4, 5, 6, 7})
        EXPECT_EQ(stateOf(now["root"], id), stateOf(frame1["root"], id)) << "node " << id;
    EXPECT_EQ(stateOf(now["root"], 6), "pending");

    auto gap = stream.nextEvent();
    ASSERT_TRUE(gap);
    ASSERT_EQ(gap->second["kind"], "gapResync") << gap->second;
    // 3 is the frame the stream had reached before the rewind.
    EXPECT_EQ(gap->second["gapResync"]["toSeq"], 3);
    auto again = stream.nextEvent();
    ASSERT_EQ(again->second["kind"], "snapshot");
    // The run moves on right after the jump, so the stream may see it at frame 1 or already at 2.
    // The test therefore asks only for a number below 3 and checks that the next delta builds on
    // it.
    const std::int64_t resumed = again->second["snapshot"]["seq"];
    EXPECT_LT(resumed, 3);
    auto delta = stream.nextEvent();
    ASSERT_EQ(delta->second["kind"], "delta");
    EXPECT_EQ(delta->second["delta"]["baseSeq"], resumed);
    // The rewound run reaches the gate a second time, so the jump did not leave it standing still.
    waitForFrame(runId, 3);
}

TEST_F(DevToolsStandin, FaultsAndEngineErrors) {
    const std::string runId = launch("review.tsx");
    // At the gate the run stays at frame 3 for all cases. They share it, so a case that changed
    // the run would spoil those after it.
    waitForFrame(runId, 3);
    const json jump = {{"runId", runId}, {"frameNo", 1}, {"confirm", true}};
    struct Case {
        const char *name;
        std::string method;
        json args;
        std::map<std::string, std::string> env;
        // The whole reply expected, or null when the fault must not apply and a normal snapshot of
        // frame 1 should come back.
        json expected;
    };
    const std::vector<Case> cases = {
        {"busy",
         "jumpToFrame",
         jump,
         {{"QUENLARK_STANDIN_SCENARIO", "busy"}},
         {{"ok", false}, {"error", "another rewind of this run is in progress (error.Busy)"}}},
        {"unsupported",
         "jumpToFrame",
         jump,
         {{"QUENLARK_STANDIN_SCENARIO", "unsupported"}, {"QUENLARK_STANDIN_SCENARIO_ONLY", "jumpToFrame"}},
         {{"ok", false}, {"error", "the run's sandbox cannot be rewound in place (error.UnsupportedSandbox)"}}},
        {"network",
         "jumpToFrame",
         jump,
         {{"QUENLARK_STANDIN_SCENARIO", "network"}},
         {{"exit", 69}, {"stderr", "quenlark: connection to the engine was reset by peer\n"}}},
        {"fault of another method",
         "getDevToolsSnapshot",
         {{"runId", runId}, {"frameNo", 1}},
         {{"QUENLARK_STANDIN_SCENARIO", "network"}, {"QUENLARK_STANDIN_SCENARIO_ONLY", "jumpToFrame"}},
         json()},
        {"unconfirmed",
         "jumpToFrame",
         {{"runId", runId}, {"frameNo", 1}, {"confirm", false}},
         {},
         {{"ok", false},
          {"error", "a rewind deletes later frames and must be confirmed (error.ConfirmationRequired)"}}},
        {"frame out of range",
         "jumpToFrame",
         {{"runId", runId}, {"frameNo", 9}, {"confirm", true}},
         {},
         {{"ok", false}, {"error", "9 (error.FrameOutOfRange)"}}},
        {"snapshot out of range",
         "getDevToolsSnapshot",
         {{"runId", runId}, {"frameNo", 4}},
         {},
         {{"ok", false}, {"error", "4 (error.FrameOutOfRange)"}}},
        {"unknown run",
         "getDevToolsSnapshot",
         {{"runId", "run-9999"}},
         {},
         {{"ok", false}, {"error", "no run run-9999 (error.RunNotFound)"}}},
        {"gate not waiting",
         "runs.deny",
         {{"runId", runId}, {"nodeId", "plan"}},
         {},
         {{"ok", false}, {"error", "node plan of run " + runId + " is not waiting for approval (error.InvalidState)"}}},
        {"unknown name",
         "runs.resume",
         {{"runId", runId}},
         {},
         {{"ok", false}, {"error", "unknown method runs.resume"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const json reply = call(c.method, c.args, c.env);
        // The null case: the scenario is set but limited to another method, so this call must
        // answer as if there were no fault.
        if (c.expected.is_null())
            EXPECT_EQ(reply["frameNo"], 1) << reply;
        else
            EXPECT_EQ(reply, c.expected);
    }
    // Frame 0 is the run's start.
    EXPECT_EQ(snapshot(runId, 0)["frameNo"], 1);

    // A stream whose connection drops after its snapshot fails like one.
    Standin stream(m_project, {"runtime", "stream", "streamDevTools"}, {{"runId", runId}},
                   {{"QUENLARK_STANDIN_SCENARIO", "network"}});
    // One whole event arrives before the failure, so a reader has to cope with a connection lost
    // after good data. Status and message are the same as for the failing call in the table.
    EXPECT_EQ(stream.nextEvent()->second["kind"], "snapshot");
    EXPECT_FALSE(stream.nextEvent());
    EXPECT_EQ(stream.wait(), 69);
    EXPECT_EQ(stream.errorOutput(), "quenlark: connection to the engine was reset by peer\n");
}

TEST_F(DevToolsStandin, NodeOutputsAndDiffsFollowTheNodes) {
    // A run cancelled a second after it started, a minute ago: the context
    // was gathered, the plan was cut short, the changes never began.
    const std::string runId = launch("hello.tsx");
    const fs::path stateFile = m_project / ".quenlark/quenlark-standin.json";
    // The file is edited directly, without the lock, which works because launch() has waited for
    // its program and no other one is running.
    json state = json::parse(std::ifstream(stateFile));
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Moving the start into the past replaces waiting: the state is worked out from these times,
    // so the run at once looks a minute old. Cancelled at 59 seconds ago, it had run for 1,000 ms.
    state["runs"].back()["createdAtMs"] = now - 60'000;
    state["runs"].back()["cancelledAtMs"] = now - 59'000;
    // The temporary stream is closed at the end of this statement, so the new state is on disk
    // before the next program reads it.
    std::ofstream(stateFile) << state.dump();

    struct Case {
        const char *name;
        std::vector<std::string> words;
        json expected; // a part of the reply, or {"exit", "stderr"}
    };
    const std::vector<Case> cases = {
        {"no output table",
         {"output", runId, "gather-context", "--json"},
         {{"exit", 1},
          {"stderr",
           "quenlark: node gather-context of run " + runId + " has no output table (error.NodeHasNoOutput)\n"}}},
        {"cancelled",
         {"output", runId, "plan", "--json"},
         {{"status", "failed"}, {"row", nullptr}, {"partial", {{"summary", "Planning the change."}}}}},
        {"never started", {"output", runId, "implement", "--json", "--iteration", "1"}, {{"status", "pending"}}},
        {"no changes", {"diff", runId, "plan", "--json", "--iteration", "0"}, {{"patches", json::array()}}},
        {"iteration out of range",
         {"diff", runId, "implement", "--json", "--iteration", "3"},
         {{"exit", 1}, {"stderr", "quenlark: iteration 3 of node implement not found (error.IterationNotFound)\n"}}},
        {"no such node",
         {"output", runId, "review-gate", "--json"},
         {{"exit", 1}, {"stderr", "quenlark: node review-gate not found in run " + runId + " (error.NodeNotFound)\n"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Standin child(m_project, c.words, {});
        const std::string out = child.allOutput();
        const int status = child.wait();
        // A failure is put into the same form as a reply, so the loop below can check both alike.
        const json reply = status == 0 ? json::parse(out) : json{{"exit", status}, {"stderr", child.errorOutput()}};
        // Checks only the keys a case names. The "<absent>" default tells a missing key from one
        // that is null, which matters for the cancelled case, where "row" must be there and be
        // null.
        for (const auto &[key, value] : c.expected.items())
            EXPECT_EQ(reply.value(key, json("<absent>")), value) << key << " in " << reply;
    }
}

TEST_F(DevToolsStandin, AFailingIterationFailsTheRunAndItsNodesCarryTheirProps) {
    // A run of three iterations whose second fails, started a minute ago.
    const std::string runId = launch("hello.tsx");
    const fs::path stateFile = m_project / ".quenlark/quenlark-standin.json";
    json state = json::parse(std::ifstream(stateFile));
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    state["runs"].back()["createdAtMs"] = now - 60'000;
    // Counted from 0, so 1 makes the second of the three iterations fail.
    state["runs"].back()["failingIteration"] = 1;
    std::ofstream(stateFile) << state.dump();

    Standin ps(m_project, {"inspect", runId, "--format", "json"}, {});
    const json inspected = json::parse(ps.allOutput());
    EXPECT_EQ(inspected["run"]["status"], "failed") << inspected;

    auto output = [&](std::vector<std::string> words) {
        Standin child(m_project, words, {});
        const std::string out = child.allOutput();
        // Collects the program after its output was read; the error output is fetched only when
        // the check fails.
        EXPECT_EQ(child.wait(), 0) << child.errorOutput();
        return json::parse(out);
    };
    const json failed = output({"output", runId, "implement", "--json", "--iteration", "1"});
    EXPECT_EQ(failed["status"], "failed");
    // The partial row names step2 for iteration 1: the file names count from 1, the iterations
    // from 0.
    EXPECT_EQ(failed["partial"], json({{"file", "src/step2.ts"}}));
    const json produced = output({"output", runId, "plan", "--json"});
    EXPECT_EQ(produced["status"], "produced");
    EXPECT_EQ(produced["row"]["model"], "claude-sonnet"); // outside the schema
    EXPECT_EQ(produced["schema"]["fields"].size(), 3u);
    // Iteration 2 comes after the failed one and never started, yet asking for it is no error; it
    // is reported as pending.
    const json never = output({"output", runId, "implement", "--json", "--iteration", "2"});
    EXPECT_EQ(never["status"], "pending");

    // The tree: the failed iteration with its error, none after it, the
    // finished plan with its output and tool calls.
    const json root = snapshot(runId)["root"];
    const json &each = root["children"][0]["children"][1];
    // Asserted rather than expected, as the lines below index into this node's children and make
    // no sense on another type.
    ASSERT_EQ(each["type"], "forEach");
    EXPECT_EQ(each["props"]["state"], "failed");
    // Iterations 0 and 1 are in the tree. The third would be added when it starts, which the
    // failure prevents.
    ASSERT_EQ(each["children"].size(), 2u);
    const json &second = each["children"][1]["props"];
    EXPECT_EQ(second["state"], "failed");
    EXPECT_EQ(second["error"], "2 of 14 tests failed in test/step2.test.ts");
    EXPECT_TRUE(second["errorStack"].is_string());
    // The time the failed iteration itself took, not the minute since the run was started.
    EXPECT_EQ(second["durationMs"], 500);
    EXPECT_EQ(second["toolCalls"][2]["effect"], "read-write");
    EXPECT_TRUE(each["children"][0]["props"]["diff"]["files"].is_number());
    // The plan sits one level deeper, as the first child of the group that comes before the
    // iterations.
    const json &plan = root["children"][0]["children"][0]["children"][0]["props"];
    EXPECT_EQ(plan["output"]["risk"], "low");
    EXPECT_TRUE(plan["prompt"].is_string());
    EXPECT_EQ(plan["toolCalls"].size(), 2u);
}

TEST_F(DevToolsStandin, RunControlNamesCarryAuditIds) {
    const std::string runId = launch("review.tsx");
    waitForFrame(runId, 3);
    const json resumed = call("workflowRuns.resume", {{"runId", runId}});
    // The audit id sits in a different place for each method: "mutation.audit_row_id" here,
    // "data.auditRowId" for the cancel below, "result.auditRowId" for an approval and the top
    // level for a jump. Readers of these replies must handle all four.
    EXPECT_EQ(resumed["mutation"]["audit_row_id"], "audit-000001") << resumed;
    const json cancelled = call("runs.cancel", {{"runId", runId}});
    // The number goes on across methods: the resume took 1, so the cancel gets 2.
    EXPECT_EQ(cancelled["data"]["auditRowId"], "audit-000002") << cancelled;
    EXPECT_EQ(snapshot(runId)["root"]["props"]["state"], "cancelled");
    // The run has ended, so a second cancel is refused, and so is a jump to a frame that exists.
    EXPECT_EQ(call("runs.cancel", {{"runId", runId}})["ok"], false);
    EXPECT_EQ(call("jumpToFrame", {{"runId", runId}, {"frameNo", 1}, {"confirm", true}})["error"],
              "run " + runId + " has ended; it can no longer be rewound (error.RewindFailed)");
}

TEST_F(DevToolsStandin, ChatStreamDeliversTheTranscriptAsTheRunGoes) {
    const std::string runId = launch("hello.tsx");
    Standin stream(m_project, {"runtime", "stream", "streamChat"}, {{"runId", runId}});
    std::vector<json> blocks;
    std::map<std::string, int> roles;
    // Ends when the stream closes after the run's last block. The blocks are kept in order of
    // arrival, which the comparison with the stored transcript depends on.
    while (auto event = stream.nextEvent()) {
        EXPECT_EQ(event->first, "chat");
        EXPECT_EQ(event->second["runId"], runId);
        ++roles[event->second["role"]];
        blocks.push_back(event->second);
    }
    EXPECT_EQ(stream.wait(), 0);
    // Everything the run said, in the order the stored transcript keeps.
    Standin chat(m_project, {"chat", runId, "--format", "json"}, {});
    EXPECT_EQ(json::parse(chat.allOutput())["blocks"], json(blocks));
    // Makes 28 blocks. One of the six tool calls is the repeat counted below, which leaves five
    // different calls.
    EXPECT_EQ(roles,
              (std::map<std::string, int>{{"assistant", 14}, {"stderr", 3}, {"tool_call", 6}, {"tool_result", 5}}));
    // The context step's message in growing pieces under one item id, and
    // its tool call said twice under one id.
    std::vector<std::string> pieces;
    int grepCalls = 0;
    for (const auto &block : blocks) {
        // Each piece repeats the text so far and adds to it, so a reader replaces the earlier
        // piece with the same item id instead of appending. Blocks without an item id fall back to
        // an empty string and do not match.
        if (block["nodeId"] == "gather-context" && block.value("itemId", "").ends_with(":message-2"))
            pieces.push_back(block["content"]);
        // Adds 1 for each block that matches both the node and the id, and 0 otherwise.
        grepCalls += block["nodeId"] == "gather-context" && block["id"] == runId + ":gather-context:5";
    }
    EXPECT_EQ(pieces,
              (std::vector<std::string>{"Reading", "Reading the ticket", "Reading the ticket and the handler."}));
    EXPECT_EQ(grepCalls, 2);
    EXPECT_EQ(blocks.back()["nodeId"], "implement:2");
    EXPECT_EQ(blocks.back()["itemId"], runId + ":implement:2:message-1");
}

// A stream whose reader went ends by itself, though it has nothing to write
// (a run held at its approval gate, no run changing).
TEST_F(DevToolsStandin, StreamsEndOnceTheirReaderGoes) {
    const std::string runId = launch("review.tsx");
    // At the gate nothing changes any more, so the streams below have nothing to write and cannot
    // learn from a failed write that the reader has gone.
    waitForFrame(runId, 3);
    for (const auto &[method, args] : std::vector<std::pair<std::string, json>>{
             {"streamRunEvents", {{"runId", "all-runs"}}}, {"streamDevTools", {{"runId", runId}}}}) {
        Standin stream(m_project, {"runtime", "stream", method}, args);
        // Waiting for the first event makes sure the stream is up and running before its reader
        // leaves.
        ASSERT_TRUE(stream.nextEvent()) << method;
        stream.closeOutput();
        // Status 1 is the failure raised by the pause between two polls. The limit turns a stream
        // that polls on into a failed check instead of a test that hangs: waitFor() then returns
        // nothing, which differs from 1.
        EXPECT_EQ(stream.waitFor(std::chrono::seconds(10)), std::optional(1)) << method;
        EXPECT_NE(stream.errorOutput().find("standard output closed"), std::string::npos) << method;
    }
}

TEST_F(DevToolsStandin, ScaleScenario) {
    Standin stream(m_project, {"runtime", "stream", "streamDevTools"}, {{"runId", "scale-run"}},
                   {{"QUENLARK_STANDIN_DEVTOOLS_SCALE", "nodes=500,rate=2000,deltas=40,ops=3"}});
    auto first = stream.nextEvent();
    ASSERT_TRUE(first);
    std::size_t nodes = 0;
    // Counts a node and everything below it, so the figure includes the root.
    std::function<void(const json &)> count = [&](const json &node) {
        ++nodes;
        for (const auto &child : node["children"])
            count(child);
    };
    json tree = first->second["snapshot"]["root"];
    count(tree);
    EXPECT_EQ(nodes, 500u);
    // The snapshot is taken to be number 1, so the first delta must build on 1.
    std::int64_t seq = 1, deltas = 0;
    while (auto next = stream.nextEvent()) {
        const json &delta = next->second["delta"];
        ASSERT_EQ(delta["baseSeq"], seq);
        seq = delta["seq"];
        ++deltas;
        ASSERT_GE(delta["ops"].size(), 1u);
        // The "ops" figure is an upper limit: a delta carries one to three operations, not three
        // each time.
        ASSERT_LE(delta["ops"].size(), 3u);
        EXPECT_TRUE(delta["ops"][0]["props"]["emittedAtNs"].is_number_integer());
        // Applying the operations also checks them, as one that names an unknown node fails the
        // test.
        applyOps(tree, delta["ops"]);
    }
    // The stream has to end by itself after the 40 deltas asked for; the loop above would not stop
    // otherwise.
    EXPECT_EQ(deltas, 40);
    EXPECT_EQ(stream.wait(), 0);
}
