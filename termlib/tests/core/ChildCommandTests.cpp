#include "ChildCommand.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace childcommandtests {

using namespace qlt;

namespace {
std::string envValue(const ChildSpec &spec, const std::string &key) {
    std::string found = "<unset>";
    for (const auto &e : spec.env)
        if (e.rfind(key + "=", 0) == 0)
            found = e.substr(key.size() + 1);
    return found;
}
} // namespace

TEST(ChildCommand, CommandLineRunsThroughShAndTermIsForced) {
    const std::string command = "'/bin/zsh' -l";
    const ChildSpec spec = buildChildSpec(&command, "/tmp", {{"FOO", "bar"}, {"TERM", "dumb"}, {"BAD=KEY", "x"}},
                                          {"TERM=vt100", "HOME=/home/u", "COLUMNS=80", "FOO=old", "PATH=/bin"});
    EXPECT_EQ(spec.argv, (std::vector<std::string>{"/bin/sh", "-c", "'/bin/zsh' -l"}));
    EXPECT_EQ(spec.workingDirectory, "/tmp");
    EXPECT_EQ(envValue(spec, "TERM"), "xterm-256color");
    EXPECT_EQ(envValue(spec, "COLORTERM"), "truecolor");
    EXPECT_EQ(envValue(spec, "FOO"), "bar");
    EXPECT_EQ(envValue(spec, "PATH"), "/bin");
    EXPECT_EQ(envValue(spec, "COLUMNS"), "<unset>");
    EXPECT_EQ(envValue(spec, "BAD"), "<unset>");
    EXPECT_EQ(spec.home, "/home/u");
    EXPECT_EQ(std::count_if(spec.env.begin(), spec.env.end(), [](auto &e) { return e.rfind("TERM=", 0) == 0; }), 1);
}

TEST(ChildCommand, NoCommandRunsTheLoginShell) {
    const std::string empty;
    for (const std::string *command : {static_cast<const std::string *>(nullptr), &empty}) {
        const ChildSpec spec = buildChildSpec(command, "", {}, {});
        ASSERT_EQ(spec.argv.size(), 2u);
        EXPECT_EQ(spec.argv[0], defaultShell());
        EXPECT_EQ(spec.argv[1], "-l");
    }
    const std::string shell = defaultShell();
    EXPECT_EQ(shell.front(), '/');
    EXPECT_EQ(::access(shell.c_str(), X_OK), 0);
}

} // namespace childcommandtests
