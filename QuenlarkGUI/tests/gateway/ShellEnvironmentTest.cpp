// Login-shell environment of child processes, executable lookup, short runs,
// default shell resolution, and agent tool detection.

#include "gateway/AgentDetection.h"
#include "process/DefaultShellPath.h"
#include "process/LoginShellEnvironment.h"

#include "GatewayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace Quenlark;

using gatewaytest::TempDir;
using gatewaytest::writeFile;
using Quenlark::Environment;

namespace {

// A stand-in login shell that logs its arguments and prints a fixed environment.
std::string fakeShell(const TempDir &dir, const std::string &output, int status = 0,
                      const std::string &name = "fake-shell") {
    const std::string path = dir / name;
    writeFile(path,
              "#!/bin/sh\necho \"$@\" >> '" + (dir / "shell.log") + "'\nprintf '%s' '" + output + "'\nexit " +
                  std::to_string(status) + "\n",
              true);
    return path;
}

int lineCount(const std::string &path) {
    const std::string text = gatewaytest::readFile(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(LoginShellEnvironment, ParsesEnvOutput) {
    const Environment parsed = Quenlark::parseEnvironmentOutput("A=1\nB=x=y\n=odd\nplain\n\nA=2");
    EXPECT_EQ(parsed, (Environment{{"A", "2"}, {"B", "x=y"}}));
}

TEST(LoginShellEnvironment, CapturesOnceAndRebuildsPath) {
    Quenlark::clearLoginShellCache();
    TempDir dir;
    const std::string shell = fakeShell(dir, "PATH=/usr/bin: :rel/bin:/custom:  /usr/bin \nFROM_LOGIN=yes\n");
    const Environment base = {{"BASE_ONLY", "1"}, {"PATH", "/base/bin"}};

    const Environment first =
        Quenlark::childProcessEnvironment("  " + shell + " ", base, false, std::vector<std::string>{"/tools"});
    EXPECT_EQ(first.at("SHELL"), shell);
    EXPECT_EQ(first.at("FROM_LOGIN"), "yes");
    EXPECT_FALSE(first.contains("BASE_ONLY"));
    EXPECT_EQ(first.at("PATH"), "/tools:/usr/bin:/custom:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(gatewaytest::readFile(dir / "shell.log"), "-l -i -c env\n");

    Quenlark::childProcessEnvironment(shell, base);
    EXPECT_EQ(lineCount(dir / "shell.log"), 1) << "a second call for the same shell uses the cache";
    Quenlark::childProcessEnvironment(shell, base, true);
    EXPECT_EQ(lineCount(dir / "shell.log"), 2) << "a forced refresh runs the shell again";
    Quenlark::clearLoginShellCache();
}

// A stand-in login shell that logs its start, then prints its environment
// (with BASE_MARK from the environment it was given) once the test lets it.
std::string gatedShell(const TempDir &dir) {
    const std::string shell = dir / "slow-shell";
    writeFile(shell,
              "#!/bin/sh\necho \"$@\" >> '" + (dir / "shell.log") + "'\nwhile [ ! -e '" + (dir / "go") +
                  "' ]; do sleep 0.02; done\nprintf 'FROM_LOGIN=%s\\n' \"$BASE_MARK\"\n",
              true);
    return shell;
}

bool waitForLines(const std::string &path, int lines) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lineCount(path) < lines && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return lineCount(path) >= lines;
}

TEST(LoginShellEnvironment, ConcurrentCallersShareOneRun) {
    Quenlark::clearLoginShellCache();
    TempDir dir;
    const std::string shell = gatedShell(dir);
    const Environment base = {{"BASE_MARK", "first"}};
    std::vector<Environment> results(3);
    std::vector<std::thread> callers;
    callers.emplace_back([&] { results[0] = Quenlark::loginShellEnvironment(shell, base, false); });
    ASSERT_TRUE(waitForLines(dir / "shell.log", 1)) << "the first caller's shell started";
    for (int i = 1; i < 3; ++i)
        callers.emplace_back([&, i] { results[i] = Quenlark::loginShellEnvironment(shell, base, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the later callers are waiting by now
    writeFile(dir / "go", "", false);
    for (auto &caller : callers)
        caller.join();
    EXPECT_EQ(lineCount(dir / "shell.log"), 1) << "one run of the shell for the three callers with one environment";
    for (const auto &environment : results)
        EXPECT_EQ(environment.at("FROM_LOGIN"), "first");
    Quenlark::clearLoginShellCache();
}

// A caller whose environment differs from the running capture's does not
// take that capture's result: it runs the shell itself.
TEST(LoginShellEnvironment, AnotherEnvironmentRunsItsOwnCapture) {
    Quenlark::clearLoginShellCache();
    TempDir dir;
    const std::string shell = gatedShell(dir);
    Environment first;
    std::thread firstCaller([&] { first = Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "first"}}, false); });
    ASSERT_TRUE(waitForLines(dir / "shell.log", 1));
    Environment other;
    std::thread otherCaller([&] { other = Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "other"}}, false); });
    EXPECT_TRUE(waitForLines(dir / "shell.log", 2)) << "the caller with another environment runs the shell itself";
    writeFile(dir / "go", "", false);
    firstCaller.join();
    otherCaller.join();
    EXPECT_EQ(first.at("FROM_LOGIN"), "first");
    EXPECT_EQ(other.at("FROM_LOGIN"), "other");
    Quenlark::clearLoginShellCache();
}

// The environment changed and the cache was cleared while a capture ran
// (as when a setting that reaches child processes changes): the next caller
// runs the shell with the new environment, and the older capture, finishing
// later, is not what the cache keeps.
TEST(LoginShellEnvironment, ClearWhileCapturingStartsAFreshRun) {
    Quenlark::clearLoginShellCache();
    TempDir dir;
    const std::string shell = gatedShell(dir);
    Environment older;
    std::thread first([&] { older = Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "old"}}, false); });
    ASSERT_TRUE(waitForLines(dir / "shell.log", 1));
    Quenlark::clearLoginShellCache();
    Environment newer;
    std::thread second([&] { newer = Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "new"}}, false); });
    EXPECT_TRUE(waitForLines(dir / "shell.log", 2)) << "the caller after the clear runs the shell itself";
    writeFile(dir / "go", "", false);
    first.join();
    second.join();
    EXPECT_EQ(older.at("FROM_LOGIN"), "old");
    EXPECT_EQ(newer.at("FROM_LOGIN"), "new");
    EXPECT_EQ(Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "new"}}, false).at("FROM_LOGIN"), "new");
    EXPECT_EQ(lineCount(dir / "shell.log"), 2);
    // A changed environment of our own is captured anew, and kept beside the other.
    EXPECT_EQ(Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "later"}}, false).at("FROM_LOGIN"), "later");
    EXPECT_EQ(Quenlark::loginShellEnvironment(shell, {{"BASE_MARK", "new"}}, false).at("FROM_LOGIN"), "new");
    EXPECT_EQ(lineCount(dir / "shell.log"), 3);
    Quenlark::clearLoginShellCache();
}

TEST(LoginShellEnvironment, ToolDirectoryLeadsThePath) {
    TempDir dir;
    const std::string shell = fakeShell(dir, "PATH=/usr/bin\n");
    Quenlark::useDefaultApplicationToolDirectory();
    ::setenv("QUENLARK_TOOLS_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(Quenlark::applicationToolDirectory(), dir.path());
    Quenlark::clearLoginShellCache();
    EXPECT_EQ(Quenlark::childProcessEnvironment(shell, {}).at("PATH").rfind(dir.path() + ":/usr/bin:", 0), 0u);
    ::setenv("QUENLARK_TOOLS_DIR", "relative/dir", 1);
    EXPECT_NE(Quenlark::applicationToolDirectory(), "relative/dir");
    ::unsetenv("QUENLARK_TOOLS_DIR");
    Quenlark::clearLoginShellCache();
}

TEST(LoginShellEnvironment, FailedCaptureFallsBackToTheBase) {
    TempDir dir;
    const Environment base = {{"BASE_ONLY", "1"}};
    for (const auto &shell : {fakeShell(dir, "A=1\n", 3, "failing"), fakeShell(dir, "nothing usable\n", 0, "useless"),
                              dir / "missing-shell"}) {
        SCOPED_TRACE(shell);
        Quenlark::clearLoginShellCache();
        const Environment environment =
            Quenlark::childProcessEnvironment(shell, base, false, std::vector<std::string>{});
        EXPECT_EQ(environment.at("BASE_ONLY"), "1");
        EXPECT_EQ(environment.at("SHELL"), shell);
        EXPECT_EQ(environment.at("PATH"), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    }
    Quenlark::clearLoginShellCache();
}

TEST(LoginShellEnvironment, HangingShellIsStoppedAfterItsTimeLimit) {
    TempDir dir;
    const std::string shell = dir / "hanging-shell";
    writeFile(shell, "#!/bin/sh\nexec sleep 60\n", true);
    const auto started = std::chrono::steady_clock::now();
    const Environment environment = Quenlark::loadLoginShellEnvironment(shell, {{"BASE_ONLY", "1"}});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(environment, (Environment{{"BASE_ONLY", "1"}}));
    EXPECT_GE(elapsed, std::chrono::seconds(8));
    EXPECT_LT(elapsed, std::chrono::seconds(12));
    EXPECT_EQ(runningChildCount(), 0) << "the stopped shell is reaped";
}

TEST(LoginShellEnvironment, BareShellNameIsIgnored) {
    TempDir dir;
    const std::string shell = fakeShell(dir, "PATH=/usr/bin\n");
    Quenlark::setStoredDefaultShellPathReader([shell] { return std::optional<std::string>(shell); });
    Quenlark::clearLoginShellCache();
    const Environment environment = Quenlark::childProcessEnvironment("bash", {}, false, std::vector<std::string>{});
    EXPECT_EQ(environment.at("SHELL"), shell) << "the setting decides when the explicit shell is not absolute";
    Quenlark::setStoredDefaultShellPathReader({});
    Quenlark::clearLoginShellCache();
}

TEST(ExecutableLookup, ResolveAndRun) {
    TempDir dir;
    writeFile(dir / "a/tool", "not executable");
    writeFile(dir / "b/tool", "#!/bin/sh\nexit 0\n", true);
    const Environment environment = {{"PATH", (dir / "a") + "::" + (dir / "a")}};
    EXPECT_EQ(Quenlark::resolveExecutablePath("tool", environment, {dir / "a", dir / "b"}), dir / "b/tool");
    EXPECT_EQ(Quenlark::resolveExecutablePath("tool", environment, {}), std::nullopt);
    EXPECT_EQ(Quenlark::resolveExecutablePath(dir / "b/tool", Environment{}, {}), dir / "b/tool");
    EXPECT_EQ(Quenlark::resolveExecutablePath(dir / "a/tool", Environment{}, {}), std::nullopt);
    EXPECT_EQ(Quenlark::resolveExecutablePath("", environment, {dir / "b"}), std::nullopt);

    const auto missing = Quenlark::runProcessSync(dir / "nope", {}, Environment{});
    EXPECT_EQ(missing.status, 127);
    EXPECT_FALSE(missing.stderrText.empty());

    // Several megabytes on both pipes at once complete.
    const auto big = Quenlark::runProcessSync(
        "/bin/sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2; exit 4"},
        Environment{{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(big.status, 4);
    EXPECT_EQ(big.stdoutText.size(), 3000000u);
    EXPECT_EQ(big.stderrText.size(), 3000000u);
    const auto binary = Quenlark::runProcessSync("/bin/sh", {"-c", "printf '\\377'"}, Environment{});
    EXPECT_EQ(binary.stdoutText, "") << "output that is not UTF-8 becomes the empty text";
}

TEST(DefaultShell, ResolutionChoicesAndLabels) {
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    std::set<std::string> usable = {std::string(home) + "/bin/zsh", "/bin/bash", "/bin/zsh", "/bin/sh"};
    auto isUsable = [&](const std::string &path) { return usable.contains(path); };

    EXPECT_EQ(Quenlark::resolveDefaultShellPath("  ~/bin/zsh\n", {}, std::nullopt, isUsable),
              std::string(home) + "/bin/zsh");
    EXPECT_EQ(Quenlark::resolveDefaultShellPath("zsh", {}, "/bin/zsh", isUsable), "/bin/zsh");
    EXPECT_EQ(Quenlark::resolveDefaultShellPath("", {{"SHELL", "/bin/zsh"}}, "/bin/bash", isUsable), "/bin/bash");
    // Nothing configured: the first built-in candidate that is usable (bash, then sh).
    EXPECT_EQ(Quenlark::resolveDefaultShellPath(std::nullopt, {}, std::nullopt, isUsable), "/bin/bash");
    EXPECT_EQ(
        Quenlark::resolveDefaultShellPath(std::nullopt, {}, std::nullopt, [](const std::string &) { return false; }),
        std::nullopt);

    const auto choices = Quenlark::availableShellChoices("/bin/zsh", {{"SHELL", "/bin/zsh"}}, "/bin/zsh", isUsable);
    EXPECT_EQ(choices, (std::vector<std::string>{"/bin/zsh", "/bin/bash", "/bin/sh"}));

    EXPECT_EQ(Quenlark::shellDisplayLabel("/bin/zsh", "/home/ada"), "zsh (/bin/zsh)");
    EXPECT_EQ(Quenlark::shellDisplayLabel("/home/ada/bin/fish", "/home/ada"), "fish (~/bin/fish)");
    EXPECT_EQ(Quenlark::shellDisplayLabel("/", "/home/ada"), "/ (/)");
}

TEST(AgentDetection, StatusRules) {
    TempDir dir;
    writeFile(dir / "first/claude", "not executable");
    for (const char *tool : {"claude", "codex", "opencode", "kimi", "amp"})
        writeFile(dir / "second/" + std::string(tool), "#!/bin/sh\n", true);
    std::filesystem::create_directories(dir / "home/.claude");
    writeFile(dir / "home/.codex", "a regular file still counts");
    std::filesystem::create_directories(dir / "home/.gemini");

    const Environment environment = {{"PATH", (dir / "first") + ":" + (dir / "second")},
                                     {"HOME", dir / "home"},
                                     {"OPENAI_API_KEY", "k"},
                                     {"KIMI_API_KEY", "k"},
                                     {"GEMINI_API_KEY", "k"},
                                     {"FORGE_API_KEY", ""}};
    const auto answer = nlohmann::json::parse(Quenlark::detectLocalAgents(environment));
    const auto &agents = answer["agents"];
    ASSERT_EQ(agents.size(), 7u);

    struct Expected {
        const char *id;
        const char *status;
        bool hasAuth;
        bool hasAPIKey;
    };
    const Expected expected[] = {{"claude-code", "likely-subscription", true, false},
                                 {"codex", "likely-subscription", true, true},
                                 {"opencode", "binary-only", false, false},
                                 {"gemini", "unavailable", true, true},
                                 {"kimi", "api-key", false, true},
                                 {"amp", "binary-only", false, false},
                                 {"forge", "unavailable", false, false}};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(agents[i]["id"], expected[i].id);
        EXPECT_EQ(agents[i]["status"], expected[i].status);
        EXPECT_EQ(agents[i]["hasAuth"], expected[i].hasAuth);
        EXPECT_EQ(agents[i]["hasAPIKey"], expected[i].hasAPIKey);
        EXPECT_EQ(agents[i]["usable"], std::string(expected[i].status) != "unavailable");
        EXPECT_EQ(agents[i]["version"], nullptr);
        EXPECT_EQ(agents[i]["authExpired"], nullptr);
        EXPECT_EQ(agents[i].size(), 11u);
    }
    EXPECT_EQ(agents[0]["binaryPath"], dir / "second/claude");
    EXPECT_EQ(agents[0]["roles"], nlohmann::json({"coding", "review", "spec"}));

    const auto bare = nlohmann::json::parse(Quenlark::detectLocalAgents(Environment{}));
    for (const auto &agent : bare["agents"])
        EXPECT_EQ(agent["status"], "unavailable");
}
