// vttest's main screens in our screen model: vttest runs on a real pty, its
// output goes to our model and to libvterm, our model answers its reports,
// and the script presses Return at every "Push <RETURN>". Each screen is
// compared with the oracle (divergences known by name, see Oracle.h and
// below) and some are checked for what vttest's own text says they show.
// QLT_VTTEST_DUMP=<dir> writes every screen as text, to look at by hand.
#include "Oracle.h"
#include "PtyProcess.h"
#include "TermScreen.h"

#include "../core/TermTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace qlt;

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

std::string findVttest() {
    for (const char *dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/vttest";
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

class VttestRun : public TermScreen::Listener {
public:
    VttestRun() : m_ours(kRows, kCols, 0, *this), m_oracle(kRows, kCols) {}

    bool start(const std::string &vttest) {
        ChildSpec spec;
        spec.argv = {vttest};
        spec.env = {"TERM=vt100", "HOME=/tmp", "PATH=/usr/bin:/bin"};
        spec.home = "/tmp";
        auto pty = PtyProcess::spawn(spec, kRows, kCols, [] {});
        if (!pty)
            return false;
        m_pty = std::move(*pty);
        return true;
    }

    // Feeds output until one of `needles` arrived since the last key (vttest
    // prints its prompt last and then waits); its index, or -1 at the deadline.
    int waitFor(std::initializer_list<std::string_view> needles) {
        int found = -1;
        test::waitFor(
            [&] {
                int i = 0;
                for (std::string_view n : needles) {
                    if (m_sinceKey.find(n) != std::string::npos)
                        return (found = i) >= 0;
                    ++i;
                }
                return false;
            },
            [&] { feed(); });
        return found;
    }
    void key(std::string_view bytes) {
        m_sinceKey.clear();
        m_pty->write(bytes);
    }

    TermScreen &ours() { return m_ours; }
    test::Oracle &oracle() { return m_oracle; }

private:
    void feed() {
        std::string chunk;
        if (m_pty->takeOutput(chunk, SIZE_MAX) == 0)
            return;
        m_sinceKey += chunk;
        m_ours.write(chunk);
        // ColumnModeClears: the oracle is given the switch and the clear that DECCOLM does.
        size_t from = 0;
        for (size_t at = 0; (at = chunk.find("\x1b[?3", at)) != std::string::npos; ++at) {
            const size_t end = at + 4; // the h or l
            if (end < chunk.size() && (chunk[end] == 'h' || chunk[end] == 'l')) {
                m_columns132 = chunk[end] == 'h';
                m_oracle.write(std::string_view(chunk).substr(from, end + 1 - from));
                vterm_set_size(m_oracle.vt, kRows, m_columns132 ? TermScreen::kWideModeCols : kCols);
                m_oracle.write("\x1b[r\x1b[2J\x1b[H");
                from = end + 1;
            }
        }
        m_oracle.write(std::string_view(chunk).substr(from));
    }
    void onTerminalOutput(std::string_view bytes) override { m_pty->write(bytes); }
    void onBell() override {}

    TermScreen m_ours;
    test::Oracle m_oracle;
    std::unique_ptr<PtyProcess> m_pty;
    std::string m_sinceKey;
    bool m_columns132 = false;
};

struct Screen {
    std::string name; // "2.3": the third screen of menu 2
    std::string text;
    int cols = kCols;
    bool reverse = false; // the screen's reverse video (DECSCNM)
    std::string sizes;    // each row's size: 0 single, 1 double width, 2 and 3 double-height top and bottom
    std::string diff;     // against the oracle, "" when equal
};

// Runs one menu entry to its end, one screen per "Push <RETURN>".
std::vector<Screen> runEntry(VttestRun &run, const std::string &name, const std::string &choice) {
    std::vector<Screen> screens;
    run.key(choice + "\r");
    for (int n = 1; n < 60; ++n) {
        const int got = run.waitFor({"Push <RETURN>", "Enter choice number"});
        if (got != 0)
            break; // back at a menu
        const TermScreen &s = run.ours();
        std::string sizes;
        Line line;
        for (int r = 0; r < s.rows(); ++r) {
            s.screenRow(r, line);
            sizes.push_back(char('0' + line.lineSize));
        }
        // ScreenReverseInCells: under DECSCNM only the oracle's cells are reversed.
        screens.push_back({name + "." + std::to_string(n), test::screenText(s), s.cols(), s.reverseVideo(), sizes,
                           test::compare(s, run.oracle(), s.reverseVideo())});
        run.key("\r");
    }
    return screens;
}

std::vector<std::string> rowsOf(const std::string &text) {
    std::vector<std::string> rows;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(text.substr(at, nl - at));
    rows.push_back(text.substr(at));
    rows.resize(kRows);
    return rows;
}

size_t count(const std::string &text, std::string_view what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

// What vttest's text on a screen says it shows, where that is easy to read
// from the cells; "" when it holds or the screen has no such check.
std::string checkAsDescribed(const Screen &s) {
    const std::vector<std::string> rows = rowsOf(s.text);
    if (s.text.find("unbroken bor-") != std::string::npos) {
        // A border of *'s and +'s at the screen's width, and a frame of E's around the text.
        const size_t cols = size_t(s.cols);
        const std::string stars(cols, '*'), pluses = "*" + std::string(cols - 2, '+') + "*";
        if (rows[0] != stars || rows[kRows - 1] != stars || rows[1] != pluses || rows[kRows - 2] != pluses)
            return "no border";
        for (int r = 2; r < kRows - 2; ++r)
            if (rows[size_t(r)].substr(0, 2) != "*+" || rows[size_t(r)].substr(cols - 2) != "+*")
                return "border broken in row " + std::to_string(r);
        if (count(s.text, "E") < 2 * 60 + 2 * 6)
            return "no frame of E's";
    }
    if (s.text.find("left/right margins should have letters") != std::string::npos) {
        for (int r = 2; r < 2 + 18; ++r) {
            const std::string &row = rows[size_t(r)];
            if (row.size() != size_t(s.cols) || row[0] != char('I' + r - 2) || row.back() != char('i' + r - 2))
                return "margins wrong in row " + std::to_string(r);
        }
    }
    if (s.text.find("SAVE/RESTORE CURSOR") != std::string::npos) {
        // SavedCharsets: ten of each flavour in five renditions, and 5 x 4 A's.
        for (const char *flavour : {"*", "\u2500", "x", "\u25c6"})
            if (count(s.text, flavour) < 50)
                return std::string("fewer than fifty of ") + flavour;
        for (int r = 0; r < 4; ++r)
            if (rows[size_t(r)] != "AAAAA")
                return "no rectangle of A's";
    }
    if (s.text.find("installed character sets") != std::string::npos) {
        // GraphicsBlank: the DEC graphics row holds no underscore.
        const std::string graphics = "\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2510"
                                     "\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c"
                                     "\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7";
        if (count(s.text, graphics) != 2)
            return "DEC special graphics not shown in G0 and G1";
    }
    if (s.text.find("left margin") != std::string::npos) {
        // Double-width rows, and pairs of rows showing the top and bottom halves of double-height text.
        char pairHalf = '2';
        for (int r = 0; r < kRows; ++r) {
            const std::string &row = rows[size_t(r)];
            char want = '0';
            if (row.find("Double-width line") != std::string::npos || row.find("**is** a") != std::string::npos)
                want = '1';
            else if (row.find("-height line") != std::string::npos || row.find("such line") != std::string::npos)
                want = std::exchange(pairHalf, pairHalf == '2' ? '3' : '2');
            if (s.sizes[size_t(r)] != want)
                return "row " + std::to_string(r) + " has size " + s.sizes[size_t(r)] + ", not " + want;
        }
    }
    if (s.text.find("double-height double-width size") != std::string::npos ||
        s.text.find("half of the box should remain") != std::string::npos) {
        // The frame's rows are halves of double-height rows, top and bottom in turn
        // (all ten of them, then the top five after scrolling).
        const bool half = s.text.find("half of the box") != std::string::npos;
        std::string frame;
        for (int r = 0; r < kRows; ++r)
            if (rows[size_t(r)].find("\u2502") != std::string::npos ||
                rows[size_t(r)].find("\u250c") != std::string::npos ||
                rows[size_t(r)].find("\u2514") != std::string::npos)
                frame.push_back(s.sizes[size_t(r)]);
        if (frame != (half ? "23232" : "2323232323"))
            return "frame rows of sizes " + frame;
    }
    if (s.text.find("light background") != std::string::npos || s.text.find("Light background") != std::string::npos)
        if (!s.reverse)
            return "not reversed";
    return {};
}

// Screens whose oracle comparison stops at a known divergence; checked as
// described instead.
bool oracleDiverges(const Screen &s) {
    return s.text.find("SAVE/RESTORE CURSOR") != std::string::npos ||         // SavedCharsets
           s.text.find("installed character sets") != std::string::npos ||    // GraphicsBlank
           s.text.find("half of the box should remain") != std::string::npos; // SizesStayOnScroll
}

} // namespace

TEST(Vttest, MainScreens) {
    const std::string vttest = findVttest();
    if (vttest.empty())
        GTEST_SKIP() << "vttest is not installed (scripts/setup installs it)";
    VttestRun run;
    ASSERT_TRUE(run.start(vttest));
    ASSERT_EQ(run.waitFor({"Enter choice number"}), 0) << test::screenText(run.ours());
    const char *dumpDir = std::getenv("QLT_VTTEST_DUMP");
    struct Entry {
        const char *name;
        std::vector<std::string> menuKeys; // entries of submenus on the way
        const char *choice;
    };
    // Cursor movements, screen features, the VT100 character sets and shift
    // in/out (in a submenu), double-size characters and the VT102 insert and
    // delete functions.
    const Entry entries[] = {{"1", {}, "1"},      {"2", {}, "2"}, {"3", {"3"}, "8"},
                             {"3.9", {"3"}, "9"}, {"4", {}, "4"}, {"8", {}, "8"}};
    for (const Entry &e : entries) {
        for (const std::string &k : e.menuKeys) {
            run.key(k + "\r");
            ASSERT_EQ(run.waitFor({"Enter choice number"}), 0) << e.name;
        }
        const std::vector<Screen> screens = runEntry(run, e.name, e.choice);
        EXPECT_GE(screens.size(), 1u) << "menu " << e.name;
        for (const Screen &s : screens) {
            if (dumpDir)
                std::ofstream(std::string(dumpDir) + "/" + s.name + ".txt")
                    << s.text << "\n\nrow sizes " << s.sizes << "\n"
                    << s.diff << "\n";
            EXPECT_EQ(checkAsDescribed(s), "") << "screen " << s.name << "\n" << s.text;
            if (!oracleDiverges(s)) {
                EXPECT_EQ(s.diff, "") << "screen " << s.name << "\n" << s.text;
            }
        }
        for (size_t i = 0; i < e.menuKeys.size(); ++i) {
            run.key("0\r"); // out of the submenu
            ASSERT_EQ(run.waitFor({"Enter choice number"}), 0) << e.name;
        }
    }
}
