// The palette's engine data through the real command runner and the
// `quenlark` and `pellory` stand-ins on a copy of the demo project (the
// stand-in also serving as the engine runtime): the command lines one load
// runs, read back from the stand-ins' argv log (workflows, files and agent
// tools are read in process), the 30 s throttle, and a failing tool that
// empties only its own list.
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "shell/PaletteData.h"

#include "../gateway/GatewayTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

// Each logged run as "tool word word ...", sorted (the calls run side by side).
std::vector<std::string> commandLines(const StandinTools &tools) {
    std::vector<std::string> lines;
    for (const auto &run : tools.invocations()) {
        std::string line = run["tool"].get<std::string>();
        for (const auto &word : run["argv"])
            line += ' ' + word.get<std::string>();
        lines.push_back(line);
    }
    std::ranges::sort(lines);
    return lines;
}

} // namespace

TEST(PaletteDataStandinTest, OneLoadRunsEachListOnceAndAFailingToolEmptiesOnlyItsList) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    useEngineRuntime(tools.binDirectory() + "/quenlark");
    struct NoRuntimeAfter {
        ~NoRuntimeAfter() { useEngineRuntime(std::nullopt); }
    } noRuntimeAfter;
    QuenlarkClient client(workspace.path());
    auto now = std::chrono::steady_clock::time_point{};
    PaletteData data([&now] { return now; });
    QSignalSpy changed(&data, &PaletteData::changed);
    // Seven tool runs on a loaded machine: a generous deadline.
    const auto appliedLoads = [&changed](int count) {
        return QTest::qWaitFor([&] { return changed.count() >= count; }, 60000) && changed.count() == count;
    };

    data.refresh(&client);
    ASSERT_TRUE(appliedLoads(1));
    EXPECT_EQ(commandLines(tools), (std::vector<std::string>{
                                       "pellory issue list --json --state open",
                                       "pellory land list --json --state open",
                                       "quenlark runtime call listPrompts",
                                       "quenlark runtime call listTickets",
                                   }));
    EXPECT_FALSE(data.workflows().empty());
    EXPECT_FALSE(data.prompts().empty());
    EXPECT_FALSE(data.issues().empty());
    EXPECT_FALSE(data.tickets().empty());
    EXPECT_FALSE(data.landings().empty());
    EXPECT_FALSE(data.files().empty());

    // Opening again within 30 s runs nothing.
    tools.clearLog();
    now += std::chrono::seconds(29);
    data.refresh(&client);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tools.invocations().empty());

    // Later, with the issue command failing: its list empties, the rest stay.
    tools.setScenario("fail-stderr", {{"QUENLARK_STANDIN_SCENARIO_ONLY", "issue"}});
    now += std::chrono::seconds(1);
    data.refresh(&client);
    ASSERT_TRUE(appliedLoads(2));
    ::unsetenv("QUENLARK_STANDIN_SCENARIO_ONLY");
    EXPECT_EQ(commandLines(tools).size(), 4u);
    EXPECT_TRUE(data.issues().empty());
    EXPECT_FALSE(data.workflows().empty());
    EXPECT_FALSE(data.prompts().empty());
    EXPECT_FALSE(data.tickets().empty());
    EXPECT_FALSE(data.landings().empty());
}
