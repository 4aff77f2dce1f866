// Surfaces that parse on a thread of their own (parse_on_thread) against the
// same bytes parsed inline. Also built under ThreadSanitizer
// (termlib_threaded_tsan).
#include "quenlark_term.h"

#include "Surface.h"
#include "TermTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using qlt::test::waitFor;

namespace {

struct Host {
    std::vector<std::string> actions;
    int closes = 0;
};

class ThreadedSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = qlt_config_new();
        qlt_config_finalize(config);
        qlt_runtime_config_s rt{};
        rt.userdata = &host;
        rt.action_cb = [](qlt_app_t app, qlt_target_s, qlt_action_s action) {
            auto *h = static_cast<Host *>(qlt_app_userdata(app));
            if (action.tag == QLT_ACTION_SET_TITLE)
                h->actions.push_back(std::string("title:") + action.action.set_title.title);
            else if (action.tag == QLT_ACTION_RING_BELL)
                h->actions.push_back("bell");
            return true;
        };
        rt.close_surface_cb = [](void *ud, bool) { ++static_cast<Host *>(ud)->closes; };
        app = qlt_app_new(&rt, config);
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override {
        for (qlt_surface_t s : surfaces)
            qlt_surface_free(s);
        qlt_app_free(app);
        qlt_config_free(config);
    }

    qlt::Surface &open(const char *command, bool threaded) {
        qlt_surface_config_s c = qlt_surface_config_new();
        c.userdata = &host;
        c.command = command;
        c.parse_on_thread = threaded;
        qlt_surface_t s = qlt_surface_new(app, &c);
        EXPECT_NE(s, nullptr);
        surfaces.push_back(s);
        qlt::Surface &surface = *qlt::Surface::from(s);
        surface.setCellSize(10, 20);
        surface.setSize(808, 488); // 80x24 cells inside the padding
        EXPECT_EQ(surface.parsesOnThread(), threaded);
        return surface;
    }

    Host host;
    qlt_config_t config = nullptr;
    qlt_app_t app = nullptr;
    std::vector<qlt_surface_t> surfaces;
};

// Every cell of the scrollback and the screen, with the cursor: what a
// surface shows, to compare two surfaces by.
std::string dump(qlt::Surface &surface) {
    const auto lock = surface.lockModel();
    const qlt::TermScreen &screen = surface.screen();
    std::string out = std::to_string(screen.rows()) + "x" + std::to_string(screen.cols()) + " cursor " +
                      std::to_string(screen.cursorRow()) + "," + std::to_string(screen.cursorCol()) + "\n";
    qlt::Line line;
    const int64_t end = screen.screenTopAbsolute() + screen.rows();
    for (int64_t row = screen.firstAbsolute(); row < end; ++row) {
        screen.lineAt(row, line);
        out += qlt::test::lineText(line) + "|";
        for (const qlt::Cell &c : line)
            out += std::to_string(c.fg) + "/" + std::to_string(c.bg) + "/" + std::to_string(c.attrs) + "/" +
                   std::to_string(c.width) + " ";
        out += "\n";
    }
    return out;
}

// The bytes cut at random places into pieces of 1 to 40 bytes.
std::vector<std::string> randomSplit(const std::string &bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> piece(1, 40);
    std::vector<std::string> out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(piece(rng), bytes.size() - at);
        out.push_back(bytes.substr(at, n));
        at += n;
    }
    return out;
}

std::string numberedLines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += "line " + std::to_string(i) + " " + std::string(size_t(i % 97), char('a' + i % 26)) + "\r\n";
    return out;
}

} // namespace

TEST_F(ThreadedSurfaceTest, SameCellsAsParsedInlineUnderARandomSplit) {
    struct Case {
        const char *name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"lines that wrap and scroll into the scrollback", numberedLines(300)},
        {"colours and attributes",
         "\x1b[1;31mred\x1b[0m \x1b[38;5;120;48;2;10;20;30mext\x1b[4:3mcurly\x1b[7m rev \x1b[0m\r\n"
         "\x1b[38:2::1:2:3mcolon\x1b[m plain"},
        {"cursor moves, erases, margins and inserts",
         "abcdefghij\x1b[5;5Hxy\x1b[2;20r\x1b[20;1H\n\n\x1b[3Lins\x1b[2Pdel\x1b[1K\x1b[10;10H\x1b[J\x1b[r\x1b[H\x1b[4hI"
         "\x1b[4l"},
        {"wide characters, combining marks and UTF-8",
         "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x98\x80 caf\xc3\xa9\r\n"
         "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"},
        {"the alternate screen and back", "main\x1b[?1049h\x1b[2J\x1b[Halt screen\x1b[?1049lafter"},
        {"OSC strings between the text", "a\x1b]2;title one\x07b\x1b]4;1;#123456\x1b\\c\x1b[31m1\x1b]0;t2\x07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qlt::Surface &inline_ = open("exec sleep 30", false);
        inline_.feed(c.bytes);
        const std::string expected = dump(inline_);
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(seed);
            qlt::Surface &threaded = open("exec sleep 30", true);
            for (const std::string &piece : randomSplit(c.bytes, seed))
                threaded.feed(piece);
            threaded.drain();
            EXPECT_EQ(dump(threaded), expected);
        }
    }
}

TEST_F(ThreadedSurfaceTest, ChildOutputParsedOnTheThreadCallbacksInTheTick) {
    // The same child on both: its output through the pty, parsed on the
    // thread or in the ticks, gives the same cells; a title and a bell are
    // raised on the host's thread, in the tick, in order.
    const char *command = "printf '\\033]2;counting\\007'; seq 1 2000; printf '\\007done'; exec sleep 30";
    qlt::Surface &ticked = open(command, false);
    const auto shows = [](qlt::Surface &s) {
        const auto lock = s.lockModel();
        return qlt::test::screenText(s.screen()).find("done") != std::string::npos;
    };
    ASSERT_TRUE(waitFor([&] { return shows(ticked); }, [&] { qlt_app_tick(app); }));
    const std::vector<std::string> inTicks = host.actions;
    EXPECT_EQ(inTicks, (std::vector<std::string>{"title:counting", "bell"}));
    host.actions.clear();

    // Parsed without a tick; the callbacks wait for one.
    qlt::Surface &threaded = open(command, true);
    ASSERT_TRUE(waitFor([&] { return shows(threaded); }));
    threaded.drain();
    EXPECT_TRUE(host.actions.empty());
    qlt_app_tick(app);
    EXPECT_EQ(host.actions, inTicks);
    EXPECT_EQ(dump(threaded), dump(ticked));
}

TEST_F(ThreadedSurfaceTest, ChildEndClosesAfterItsLastOutput) {
    qlt::Surface &threaded = open("seq 1 500; printf last", true);
    ASSERT_TRUE(waitFor([&] { return host.closes == 1; }, [&] { qlt_app_tick(app); }));
    EXPECT_TRUE(threaded.closed());
    const auto lock = threaded.lockModel();
    EXPECT_NE(qlt::test::screenText(threaded.screen()).find("500\nlast"), std::string::npos);
}
