// The core-driver program end to end: a script in, JSON lines out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct DriverRun {
    int status = -1;
    std::vector<nlohmann::json> lines;
};

// Runs the driver with `script` on standard input and collects its output
// lines, within a deadline.
DriverRun runDriver(const std::string &script) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char *argv[] = {const_cast<char *>(CORE_DRIVER_PATH), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, CORE_DRIVER_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    DriverRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << CORE_DRIVER_PATH;
        close(in[1]);
        close(out[0]);
        return run;
    }
    EXPECT_EQ(write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(in[1]);

    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "driver did not finish in time";
            kill(pid, SIGKILL);
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    waitpid(pid, &run.status, 0);
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        run.lines.push_back(nlohmann::json::parse(output.substr(start, end - start)));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return run;
}

TEST(CoreDriver, ConnectSubscribeRowsQueryEchoAndDisconnect) {
    const DriverRun run = runDriver(R"(# memory-transport session end to end
new
memory
connect
subscribe workspaces {"where":"all"}
push-upsert 1 workspaces w1 {"workspace_id":"w1","state":"running"}
wait 1
query workspaces
write workspace.suspend {"workspace_id":"w1"}
push-ack 1 200 {"workspace_id":"w1"}
push-upsert 1 workspaces w1 {"workspace_id":"w1","state":"suspended"}
wait 3
query workspaces 1
disconnect
free
)");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    using nlohmann::json;
    const std::vector<json> expected = {
        {{"cmd", "new"}, {"ok", true}},
        {{"cmd", "memory"}, {"ok", true}},
        {{"cmd", "connect"}, {"ok", true}},
        {{"cmd", "subscribe"}, {"ok", true}, {"result", 1}},
        {{"cmd", "push-upsert"}, {"ok", true}},
        {{"kind", 3}, {"text", R"({"shape":"workspaces","pk":"w1","op":"upsert"})"}},
        {{"cmd", "wait"}, {"ok", true}, {"result", 1}},
        {{"cmd", "query"}, {"ok", true}, {"text", R"([{"workspace_id":"w1","state":"running"}])"}},
        {{"cmd", "write"}, {"ok", true}, {"result", 1}},
        {{"cmd", "push-ack"}, {"ok", true}},
        {{"cmd", "push-upsert"}, {"ok", true}},
        {{"kind", 4}, {"text", R"({"future_id":1,"ok":true,"status":200,"body":"{\"workspace_id\":\"w1\"}"})"}},
        {{"kind", 3}, {"text", R"({"shape":"workspaces","pk":"w1","op":"upsert","future_id":1})"}},
        {{"cmd", "wait"}, {"ok", true}, {"result", 3}},
        {{"cmd", "query"}, {"ok", true}, {"text", R"([{"workspace_id":"w1","state":"suspended"}])"}},
        {{"cmd", "disconnect"}, {"ok", true}},
        {{"cmd", "free"}, {"ok", true}},
    };
    // Events come from the tick thread: compare them in order, and the
    // command results in order, each stream on its own.
    auto only = [](const std::vector<json> &lines, bool events) {
        std::vector<json> out;
        for (const json &line : lines)
            if (line.contains("kind") == events)
                out.push_back(line);
        return out;
    };
    EXPECT_EQ(only(run.lines, true), only(expected, true));
    EXPECT_EQ(only(run.lines, false), only(expected, false));
}

TEST(CoreDriver, ReportsFailuresAndUnknownCommands) {
    const DriverRun run = runDriver("new\nmemory\nconnect\nsubscribe Workspaces\nfrobnicate\n");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    ASSERT_EQ(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[3], (nlohmann::json{{"cmd", "subscribe"},
                                            {"ok", false},
                                            {"code", 1},
                                            {"message", "quenlark_core_subscribe: error.UnknownShape"}}));
    EXPECT_EQ(run.lines[4]["message"], "unknown command");
}

} // namespace
