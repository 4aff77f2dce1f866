#include "Config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace configtests {

using namespace qlt;

TEST(Config, ParsesKeysAndReportsProblems) {
    Config c;
    c.loadText("# comment\n"
               "font-family = DejaVu Sans Mono\n"
               "font-size = 15.5\n"
               "scrollback-limit = 2000\n"
               "background = #101112\n"
               "palette = 1=#ff0000\n"
               "clipboard-write = ask\n"
               "clipboard-read = allow\n" // not accepted: reads always ask
               "clipboard-paste-protection = false\n"
               "font-size = huge\n"
               "no-such-key = 1\n"
               "just text\n",
               "t.conf");
    EXPECT_EQ(c.fontFamily, "DejaVu Sans Mono");
    EXPECT_DOUBLE_EQ(c.fontSize, 15.5);
    EXPECT_EQ(c.scrollbackLimit, 2000u);
    EXPECT_EQ(c.background, 0x101112u);
    EXPECT_EQ(c.palette[1], 0xff0000u);
    EXPECT_EQ(c.palette[196], 0xff0000u); // the colour cube's pure red
    EXPECT_EQ(c.clipboardWrite, ClipboardAccess::Ask);
    EXPECT_EQ(c.clipboardRead, ClipboardAccess::Ask);
    EXPECT_FALSE(c.pasteProtection);
    ASSERT_EQ(c.diagnostics.size(), 4u);
    EXPECT_EQ(c.diagnostics[0], "t.conf:8: invalid value for clipboard-read");
    EXPECT_EQ(c.diagnostics[1], "t.conf:10: invalid value for font-size");
    EXPECT_EQ(c.diagnostics[2], "t.conf:11: unknown key no-such-key");
    EXPECT_EQ(c.diagnostics[3], "t.conf:12: expected key = value");
}

TEST(Config, DefaultFileFollowsXdgAndFinalizeFreezes) {
    const auto dir = std::filesystem::temp_directory_path() / ("termlib-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "quenlark");
    std::ofstream(dir / "quenlark" / "terminal.conf") << "font-size = 20\n";
    const char *old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    Config c;
    c.loadDefaultFiles();
    EXPECT_DOUBLE_EQ(c.fontSize, 20);
    c.finalize();
    c.loadText("font-size = 30\n", "late");
    EXPECT_DOUBLE_EQ(c.fontSize, 20);
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

} // namespace configtests
