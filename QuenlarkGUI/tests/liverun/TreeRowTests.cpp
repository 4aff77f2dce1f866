// The row vocabulary of the live run tree: states read from "state" props,
// the task summary, elapsed times and the failed-descendant texts.

#include "LiveRunTestSupport.h"

#include "liverun/TreeNodeState.h"
#include "liverun/TreeRowTexts.h"
#include "theme/SymbolCatalog.h"

#include <cmath>
#include <limits>

namespace treerowtests {

using namespace Quenlark;
using namespace livetreetest;

TEST(TreeRow, StateIsReadFromTheStatePropLeniently) {
    struct Case {
        json state; // null: no prop
        TreeNodeState expected;
    };
    const Case cases[] = {
        {" In-Progress \n", TreeNodeState::running},
        {"waiting_approval", TreeNodeState::waitingApproval},
        {"Canceled", TreeNodeState::cancelled},
        {"COMPLETED", TreeNodeState::finished},
        {"error", TreeNodeState::failed},
        {"succeeded", TreeNodeState::finished},
        {"blocked", TreeNodeState::blocked},
        {"pending", TreeNodeState::pending},
        {"paused", TreeNodeState::unknown},
        {42, TreeNodeState::unknown},
        {nullptr, TreeNodeState::unknown},
    };
    for (const auto &c : cases) {
        N n{1};
        if (!c.state.is_null())
            n.props = {{"state", c.state}};
        EXPECT_EQ(treeState(*decodeNode(nodeJson(n))), c.expected) << c.state;
    }
    EXPECT_EQ(treeStateDisplayName(TreeNodeState::waitingApproval), "Waiting Approval");
    EXPECT_EQ(treeStateSymbolName(TreeNodeState::failed), "xmark.circle.fill");
    EXPECT_EQ(treeStateColorName(TreeNodeState::running), "accent");
}

// A symbol the theme does not know draws as a neutral dot: every state and
// node type must name one with an installed icon.
TEST(TreeRow, EveryStateAndTypeSymbolHasAnInstalledIcon) {
    for (int state = 0; state <= static_cast<int>(TreeNodeState::unknown); ++state) {
        const auto symbol = treeStateSymbolName(static_cast<TreeNodeState>(state));
        EXPECT_TRUE(symbolIconFile(QString::fromUtf8(symbol.data(), symbol.size()))) << symbol;
    }
    for (int type = 0; type <= static_cast<int>(QuenlarkNodeType::unknown); ++type) {
        const auto symbol = nodeTypeSymbolName(static_cast<QuenlarkNodeType>(type));
        EXPECT_TRUE(symbolIconFile(QString::fromUtf8(symbol.data(), symbol.size()))) << symbol;
    }
}

TEST(TreeRow, TaskSummaryJoinsTheTaskAndPropsAndCutsAtTheMaximum) {
    N n{1};
    n.task = {{"nodeId", "k"}, {"kind", "agent"}, {"label", "Plan"}, {"agent", "claude"}, {"iteration", 2}};
    n.props = {{"name", "alpha"}, {"id", 7}};
    EXPECT_EQ(taskSummary(*decodeNode(nodeJson(n)), 120), "Plan agent=claude iter=2 name=\"alpha\"");

    N zeroIteration{2};
    zeroIteration.task = {{"nodeId", "k"}, {"kind", "agent"}, {"iteration", 0}};
    zeroIteration.props = {{"id", "x"}, {"name", ""}};
    EXPECT_EQ(taskSummary(*decodeNode(nodeJson(zeroIteration)), 120), "id=\"x\"");

    // 130 characters (some of them two bytes) keep their first 119 and "…".
    N longLabel{3};
    std::string label;
    for (int i = 0; i < 130; ++i)
        label += i % 2 ? "é" : "a";
    longLabel.task = {{"nodeId", "k"}, {"kind", "agent"}, {"label", label}};
    std::string expected;
    for (int i = 0; i < 119; ++i)
        expected += i % 2 ? "é" : "a";
    EXPECT_EQ(taskSummary(*decodeNode(nodeJson(longLabel)), 120), expected + "…");
}

TEST(TreeRow, DurationTextCountsSecondsThenMinutes) {
    const double now = 10'000'000;
    struct Case {
        json props;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"startedAtMs", 1000}, {"finishedAtMs", 1000 + 59'999}}, "59s"},
        {{{"startedAtMs", 1000}, {"finishedAtMs", 1000 + 60'000}}, "1:00"},
        {{{"startedAtMs", 1000}, {"finishedAtMs", 1000 + 3'725'000}}, "62:05"},
        {{{"startedAtMs", now - 42'500}}, "42s"},                      // running: up to now
        {{{"startedAtMs", now - 5'000}, {"finishedAtMs", "x"}}, "5s"}, // not a number: still running
        {{{"startedAtMs", now + 5'000}}, std::nullopt},                // starts in the future
        {{{"startedAtMs", "1000"}}, std::nullopt},
        {json::object(), std::nullopt},
        {{{"startedAtMs", -1e300}, {"finishedAtMs", 1e300}}, std::nullopt}, // does not fit
    };
    for (const auto &c : cases) {
        N n{1};
        n.props = c.props;
        EXPECT_EQ(durationText(*decodeNode(nodeJson(n)), now), c.expected) << c.props;
    }
    N n{1};
    n.props = {{"startedAtMs", 0}};
    const auto node = decodeNode(nodeJson(n));
    EXPECT_EQ(durationText(*node, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(durationText(*node, std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(TreeRow, FailedDescendantsAndAccessibilityTexts) {
    EXPECT_EQ(failedDescendantText(1), "1 failed descendant");
    EXPECT_EQ(failedDescendantText(2), "2 failed descendants");

    N leaf{4};
    leaf.name = "work";
    leaf.props = {{"state", "running"}};
    leaf.task = {{"nodeId", "k"}, {"kind", "agent"}, {"iteration", 0}};
    const auto node = decodeNode(nodeJson(leaf));
    TreeRowFlags flags;
    flags.isGhost = true;
    flags.lastLogLine = "compiling";
    EXPECT_EQ(treeRowAccessibilityLabel(*node, flags),
              "<work>, type task, Running, currently running at this frame, unmounted ghost state, last log: "
              "compiling, iteration 0, not selected, leaf");
    TreeRowFlags parent{true, true, false, false, 2, std::nullopt};
    EXPECT_EQ(treeRowAccessibilityValue(*node, parent, 0), "selected, has children, collapsed, 2 failed descendants");
    // A blank last line is not shown.
    EXPECT_FALSE(showsLastLogLine(*node, std::string(" \n")));
}

} // namespace treerowtests
