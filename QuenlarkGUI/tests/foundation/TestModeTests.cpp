/*
 * Checks how a process is recognised as a UI test or as run by a test runner. Both questions have
 * a form that takes its inputs as arguments, so the tables need not change the real process.
 */
#include "foundation/TestMode.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

TEST(TestMode, UITesting) {
    // The argument must match exactly, and the variable counts when its value is exactly 1.
    struct Case {
        std::vector<std::string> arguments;
        ProcessEnvironment environment;
        bool expected;
    } cases[] = {
        {{"app", "--uitesting"}, {}, true},
        {{"app", "--uitesting=1"}, {}, false},
        {{"app", "--UITesting"}, {}, false},
        {{"app"}, {{"QUENLARK_GUI_UITEST", "1"}}, true},
        {{"app"}, {{"QUENLARK_GUI_UITEST", "true"}}, false},
        {{"app"}, {{"QUENLARK_GUI_UITEST", ""}}, false},
        {{"app"}, {{"QUENLARK_GUI_UITEST", " 1"}}, false},
        {{"app"}, {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isUITesting(c.arguments, c.environment), c.expected);
}

TEST(TestMode, TestRunnerExplicitForm) {
    // One sign is enough: a variable, the program name or a --gtest_ argument. QUENLARK_UNIT_TEST
    // counts even when empty, and names are case-sensitive.
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        ProcessEnvironment environment;
        bool expected;
    } cases[] = {
        {"QuenlarkGUI", {}, {{"QUENLARK_UNIT_TEST", ""}}, true},
        {"QuenlarkGUI", {}, {{"GTEST_OUTPUT", "xml"}}, true},
        {"QuenlarkGUITests", {}, {}, true},
        {"quenlarkguitests", {}, {}, false},
        {"ctest", {}, {}, true},
        {"foundation_values", {"x", "--gtest_filter=A.*"}, {}, true},
        {"QuenlarkGUI", {"QuenlarkGUI", "/tmp/project"}, {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRunningUnderTestRunner(c.name, c.arguments, c.environment), c.expected) << c.name;
}

TEST(TestMode, ThisProcessIsATestRunner) {
    // Without arguments the function looks at the running process itself.
    EXPECT_TRUE(isRunningUnderTestRunner());
    EXPECT_FALSE(currentProcessArguments().empty());
    EXPECT_FALSE(currentProcessName().empty());
}

} // namespace
