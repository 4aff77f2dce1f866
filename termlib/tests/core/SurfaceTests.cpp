// Surfaces through the C interface, with real children on real ptys.
#include "quenlark_term.h"

#include "Surface.h"
#include "TermTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using qlt::test::screenText;
using qlt::test::waitFor;

namespace {

// Records every callback; one per test, used as app and surface user data.
struct Host {
    std::atomic<int> wakeups{0};
    std::vector<std::string> actions;
    std::vector<std::string> closes;
    struct Write {
        qlt_clipboard_e clipboard;
        std::string mime, data;
        bool confirm;
    };
    std::vector<Write> writes;
    std::vector<std::pair<qlt_clipboard_e, void *>> reads;
    struct Confirm {
        std::string text;
        void *state;
        qlt_clipboard_request_e kind;
    };
    std::vector<Confirm> confirms;
    qlt_surface_t surface = nullptr;
    // Answers read requests at once when set (as a host with a clipboard does).
    const char *clipboardText = nullptr;
};

Host *hostOf(void *ud) { return static_cast<Host *>(ud); }

qlt_runtime_config_s runtimeFor(Host &host) {
    qlt_runtime_config_s rt{};
    rt.userdata = &host;
    rt.supports_selection_clipboard = true;
    rt.wakeup_cb = [](void *ud) { ++hostOf(ud)->wakeups; };
    rt.action_cb = [](qlt_app_t, qlt_target_s target, qlt_action_s action) {
        if (target.tag != QLT_TARGET_SURFACE)
            return false;
        Host *h = hostOf(qlt_surface_userdata(target.surface));
        switch (action.tag) {
        case QLT_ACTION_SET_TITLE: h->actions.push_back(std::string("title:") + action.action.set_title.title); break;
        case QLT_ACTION_PWD: h->actions.push_back(std::string("pwd:") + action.action.pwd.pwd); break;
        case QLT_ACTION_DESKTOP_NOTIFICATION:
            h->actions.push_back(std::string("notify:") + action.action.desktop_notification.title + "|" +
                                 action.action.desktop_notification.body);
            break;
        case QLT_ACTION_RING_BELL: h->actions.push_back("bell"); break;
        case QLT_ACTION_NEW_SPLIT: h->actions.push_back("split:" + std::to_string(action.action.new_split)); break;
        }
        return true;
    };
    rt.read_clipboard_cb = [](void *ud, qlt_clipboard_e kind, void *state) {
        Host *h = hostOf(ud);
        h->reads.emplace_back(kind, state);
        if (!h->clipboardText)
            return false;
        qlt_surface_complete_clipboard_request(h->surface, h->clipboardText, state, false);
        return true;
    };
    rt.confirm_read_clipboard_cb = [](void *ud, const char *text, void *state, qlt_clipboard_request_e kind) {
        hostOf(ud)->confirms.push_back({text ? text : "", state, kind});
    };
    rt.write_clipboard_cb = [](void *ud, qlt_clipboard_e kind, const qlt_clipboard_content_s *c, size_t n,
                               bool confirm) {
        for (size_t i = 0; i < n; ++i)
            hostOf(ud)->writes.push_back({kind, c[i].mime, c[i].data, confirm});
    };
    rt.close_surface_cb = [](void *ud, bool alive) { hostOf(ud)->closes.push_back(alive ? "alive" : "exited"); };
    return rt;
}

constexpr double kPad = 4; // the default padding at scale 1

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { makeApp(""); }
    void TearDown() override {
        if (host.surface)
            qlt_surface_free(host.surface);
        qlt_app_free(app);
        qlt_config_free(config);
    }

    void makeApp(const std::string &configText) {
        config = qlt_config_new();
        if (!configText.empty()) {
            const std::string path = std::filesystem::temp_directory_path() / ("termlib-" + std::to_string(::getpid()));
            std::ofstream(path) << configText;
            ASSERT_TRUE(qlt_config_load_file(config, path.c_str()));
            std::filesystem::remove(path);
        }
        qlt_config_finalize(config);
        const qlt_runtime_config_s rt = runtimeFor(host);
        app = qlt_app_new(&rt, config);
        ASSERT_NE(app, nullptr);
    }

    void open(const char *command, const char *cwd = nullptr) {
        qlt_surface_config_s c = qlt_surface_config_new();
        c.userdata = &host;
        c.command = command;
        c.working_directory = cwd;
        host.surface = qlt_surface_new(app, &c);
        ASSERT_NE(host.surface, nullptr);
        // 80x24 cells of 10x20 pixels inside the padding of 4 pixels.
        surface().setCellSize(10, 20);
        qlt_surface_set_size(host.surface, 808, 488);
    }

    qlt::Surface &surface() { return *qlt::Surface::from(host.surface); }
    std::string text() { return screenText(surface().screen()); }
    bool tickUntil(const std::function<bool()> &done) {
        return waitFor(done, [&] { qlt_app_tick(app); });
    }
    bool screenShows(const std::string &needle) {
        return tickUntil([&] { return text().find(needle) != std::string::npos; });
    }
    // x and y are relative to the cells (the padding is added).
    void click(double x, double y, qlt_input_mouse_state_e state) {
        qlt_surface_mouse_pos(host.surface, x + kPad, y + kPad, 0);
        qlt_surface_mouse_button(host.surface, state, QLT_MOUSE_LEFT, 0);
    }

    Host host;
    qlt_config_t config = nullptr;
    qlt_app_t app = nullptr;
};

constexpr const char *kRawCat = "stty raw -echo; printf 'ready\\n'; exec cat -v";

} // namespace

TEST_F(SurfaceTest, OscAndBellBecomeActionsInOrder) {
    const std::string longDir = "/tmp/" + std::string(300, 'd');
    // The title pushed and popped (CSI 22 t, CSI 23 t) comes back as a title of its own.
    const std::string cmd = "printf '\\033]2;my title\\007\\033[22t\\033]2;vim\\007\\033[23t\\033]7;file://localhost" +
                            longDir + "\\033\\\\\\033]9;done\\007\\033]777;notify;T;B\\007\\007end\\n'; sleep 5";
    open(cmd.c_str());
    ASSERT_TRUE(screenShows("end"));
    EXPECT_EQ(host.actions, (std::vector<std::string>{"title:my title", "title:vim", "title:my title", "pwd:" + longDir,
                                                      "notify:|done", "notify:T|B", "bell"}));
    EXPECT_EQ(text(), "end"); // nothing of the OSC strings reached the screen
    EXPECT_GT(host.wakeups.load(), 0);
}

TEST_F(SurfaceTest, ChildGetsTermResizesAndWorkingDirectory) {
    open("printf '%s %s %s\\n' \"$TERM\" \"$COLORTERM\" \"$PWD\"; stty size; read x; stty size; sleep 5", "/tmp");
    ASSERT_TRUE(screenShows("24 80"));
    EXPECT_NE(text().find("xterm-256color truecolor /tmp"), std::string::npos);
    qlt_surface_set_size(host.surface, 1008, 408); // 100x20 cells
    EXPECT_EQ(qlt_surface_size(host.surface).columns, 100);
    EXPECT_EQ(qlt_surface_size(host.surface).rows, 20);
    qlt_surface_text(host.surface, "\r", 1);
    EXPECT_TRUE(screenShows("20 100"));
}

TEST_F(SurfaceTest, ColumnModeResizesThePty) {
    open("printf '\\033[?3h'; read x; stty size; read x; printf '\\033[?3l'; read x; stty size; sleep 5");
    ASSERT_TRUE(tickUntil([&] { return qlt_surface_size(host.surface).columns == 132; })) << text();
    qlt_surface_text(host.surface, "\r", 1);
    ASSERT_TRUE(screenShows("24 132")) << text();
    // 132 columns in 800 pixels: cells of 800/132 pixels for the mouse (the
    // text is in the row after the echoed Return).
    qlt_surface_mouse_pos(host.surface, 1, 25, 0);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_PRESS, QLT_MOUSE_LEFT, 0);
    qlt_surface_mouse_pos(host.surface, 799, 25, 0);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_RELEASE, QLT_MOUSE_LEFT, 0);
    EXPECT_EQ(surface().selectionText(), "24 132");
    qlt_surface_text(host.surface, "\r", 1);
    ASSERT_TRUE(tickUntil([&] { return qlt_surface_size(host.surface).columns == 80; })) << text();
    qlt_surface_text(host.surface, "\r", 1);
    EXPECT_TRUE(screenShows("24 80")) << text();
}

TEST_F(SurfaceTest, MissingWorkingDirectoryFallsBackToHome) {
    open("pwd; sleep 5", "/nonexistent/dir");
    ASSERT_TRUE(screenShows("cannot enter /nonexistent/dir"));
}

TEST_F(SurfaceTest, ScrollbackAndViewportWithTheWheel) {
    open("seq 1 200; sleep 5");
    ASSERT_TRUE(screenShows("200"));
    auto &screen = surface().screen();
    EXPECT_GE(screen.scrollback().size(), 170u);
    qlt_surface_mouse_pos(host.surface, 5, 5, 0);
    qlt_surface_mouse_scroll(host.surface, 0, 2, 0); // two notches towards older output
    EXPECT_EQ(screen.viewOffset(), 6);
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "scroll_to_bottom", 16));
    EXPECT_EQ(screen.viewOffset(), 0);
}

TEST_F(SurfaceTest, PagingTheScrollbackKeepsTheViewWhileOutputArrives) {
    open("seq 1 300; sleep 2; seq 301 310; sleep 5");
    ASSERT_TRUE(screenShows("300"));
    auto &screen = surface().screen();
    const auto action = [&](std::string_view name) {
        return qlt_surface_binding_action(host.surface, name.data(), name.size());
    };
    const int page = screen.rows() - 1;
    ASSERT_TRUE(action("scroll_page_up"));
    ASSERT_TRUE(action("scroll_page_up"));
    EXPECT_EQ(screen.viewOffset(), 2 * page);
    ASSERT_TRUE(action("scroll_page_down"));
    EXPECT_EQ(screen.viewOffset(), page);
    ASSERT_TRUE(action("scroll_to_top"));
    EXPECT_EQ(screen.viewOffset(), int(screen.scrollback().size()));
    ASSERT_TRUE(action("scroll_to_bottom"));
    ASSERT_TRUE(action("scroll_page_up"));
    // Output while scrolled back: the lines read stay in view.
    const int64_t top = screen.viewRowAbsolute(0);
    ASSERT_TRUE(screenShows("310"));
    EXPECT_EQ(screen.viewRowAbsolute(0), top);
}

TEST_F(SurfaceTest, TheAlternateScreenHasNoScrollbackToPage) {
    open("seq 1 100; printf '\\033[?1049h'; sleep 5");
    ASSERT_TRUE(tickUntil([&] { return surface().screen().altScreen(); }));
    for (const std::string_view name : {"scroll_page_up", "scroll_page_down", "scroll_to_top", "scroll_to_bottom"})
        EXPECT_FALSE(qlt_surface_binding_action(host.surface, name.data(), name.size())) << name;
}

TEST_F(SurfaceTest, ClearScreenKeepsTheCursorLineAtTheTop) {
    open("seq 1 50; printf 'prompt$ '; sleep 5");
    ASSERT_TRUE(screenShows("prompt$"));
    auto &screen = surface().screen();
    ASSERT_GT(screen.scrollback().size(), 0u);
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "clear_screen", 12));
    EXPECT_EQ(screen.scrollback().size(), 0u);
    EXPECT_EQ(text(), "prompt$");
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cursorCol(), 8);
}

// The screen's text through the C interface: rows without their trailing
// blanks, wide characters once, combining marks after their base, blank rows
// inside kept and at the end dropped.
TEST_F(SurfaceTest, ScreenTextReadsTheRowsShown) {
    open("sleep 5");
    const auto read = [&] {
        qlt_text_s text{};
        if (!qlt_surface_read_screen(host.surface, &text))
            return std::string("<failed>");
        std::string copy(text.text, text.text_len);
        qlt_surface_free_text(host.surface, &text);
        return copy;
    };
    surface().feed("\x1b[2J\x1b[H");
    EXPECT_EQ(read(), "");
    surface().feed("  one  two   \r\n\r\n\xe6\xbc\xa2x e\xcc\x81\r\n   \r\n");
    EXPECT_EQ(read(), "  one  two\n\n\xe6\xbc\xa2x e\xcc\x81");
    EXPECT_EQ(read(), screenText(surface().screen()));
    // Only the screen: rows scrolled off into the scrollback are not read.
    for (int i = 0; i < 30; ++i)
        surface().feed("row " + std::to_string(i) + "\r\n");
    EXPECT_EQ(read().substr(0, 6), "row 7\n");
    qlt_text_s none{};
    EXPECT_FALSE(qlt_surface_read_screen(nullptr, &none));
    EXPECT_EQ(none.text, nullptr);
}

TEST_F(SurfaceTest, SelectionByMouseCopyAndSelectAll) {
    open("printf 'alpha beta\\ngamma\\n'; sleep 5");
    ASSERT_TRUE(screenShows("gamma"));
    EXPECT_FALSE(qlt_surface_has_selection(host.surface));
    EXPECT_FALSE(qlt_surface_binding_action(host.surface, "copy_to_clipboard", 17));
    // Cells are 10x20 pixels at scale 1: drag from "beta" to the end of "gamma".
    click(65, 5, QLT_MOUSE_PRESS);
    qlt_surface_mouse_pos(host.surface, 45, 25, 0);
    click(45, 25, QLT_MOUSE_RELEASE);
    ASSERT_TRUE(qlt_surface_has_selection(host.surface));
    qlt_text_s sel{};
    ASSERT_TRUE(qlt_surface_read_selection(host.surface, &sel));
    EXPECT_EQ(std::string(sel.text, sel.text_len), "beta\ngamma");
    qlt_surface_free_text(host.surface, &sel);
    EXPECT_EQ(sel.text, nullptr);
    // Finishing a selection fills the selection clipboard.
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0].clipboard, QLT_CLIPBOARD_SELECTION);
    EXPECT_EQ(host.writes[0].data, "beta\ngamma");
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "copy_to_clipboard", 17));
    ASSERT_EQ(host.writes.size(), 2u);
    EXPECT_EQ(host.writes[1].clipboard, QLT_CLIPBOARD_STANDARD);
    EXPECT_EQ(host.writes[1].mime, "text/plain;charset=utf-8");
    EXPECT_FALSE(host.writes[1].confirm);
    // Double click selects a word.
    click(15, 25, QLT_MOUSE_PRESS);
    click(15, 25, QLT_MOUSE_RELEASE);
    click(15, 25, QLT_MOUSE_PRESS);
    click(15, 25, QLT_MOUSE_RELEASE);
    EXPECT_EQ(surface().selectionText(), "gamma");
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "select_all", 10));
    EXPECT_EQ(surface().selectionText().substr(0, 16), "alpha beta\ngamma");
    EXPECT_FALSE(qlt_surface_binding_action(host.surface, "no_such_action", 14));
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "new_split:down", 14));
    EXPECT_EQ(host.actions.back(), "split:1");
}

TEST_F(SurfaceTest, OutputThatRewritesTheSelectedTextDropsTheSelection) {
    struct Case {
        const char *name;
        const char *output; // written once "beta\ngamma" is selected
        bool kept;
    };
    const Case cases[] = {
        {"output elsewhere", "\\033[5;1Hmore", true},
        {"the same text written again", "\\033[1;1Halpha beta", true},
        {"line erased", "\\033[1;1H\\033[2K", false},
        {"characters erased", "\\033[2;1H\\033[3X", false},
        {"text rewritten", "\\033[1;7Hbeto", false},
        {"screen cleared", "\\033[H\\033[2J", false},
        {"screen and scrollback cleared", "\\033[H\\033[2J\\033[3J", false},
        {"alternate screen", "\\033[?1049h", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cmd = std::string("stty -echo; printf 'alpha beta\\ngamma\\n'; read x; printf '") + c.output +
                                "\\033[10;1Hdone'; sleep 5";
        open(cmd.c_str());
        ASSERT_TRUE(screenShows("gamma"));
        click(65, 5, QLT_MOUSE_PRESS);
        click(45, 25, QLT_MOUSE_RELEASE);
        ASSERT_EQ(surface().selectionText(), "beta\ngamma");
        qlt_surface_text(host.surface, "\r", 1);
        ASSERT_TRUE(screenShows("done"));
        EXPECT_EQ(qlt_surface_has_selection(host.surface), c.kept);
        if (c.kept) {
            EXPECT_EQ(surface().selectionText(), "beta\ngamma");
        }
        qlt_surface_free(host.surface);
        host.surface = nullptr;
    }
}

TEST_F(SurfaceTest, DynamicColourQueriesAnswerWithTheColoursInEffect) {
    qlt_app_free(app);
    qlt_config_free(config);
    makeApp("foreground = #d0e0f0\nbackground = #10203a\ncursor-color = #ff8000\n");
    // A query ended by ST is answered with ST, one ended by BEL with BEL; a
    // list of "?" asks for the following colours too, and a colour to set
    // is not answered but taken; a full reset takes the theme's again.
    open("stty raw -echo; printf '\\033]11;?\\033\\\\\\033]10;?;?;?\\007\\033]11;#ffffff\\007\\033]11;?\\007\\033c"
         "\\033]11;?\\007ready\\n'; exec cat -v");
    qlt_surface_set_size(host.surface, 2008, 488); // the answers on one row
    ASSERT_TRUE(screenShows("ready"));
    EXPECT_TRUE(screenShows("^[]11;rgb:1010/2020/3a3a^[\\^[]10;rgb:d0d0/e0e0/f0f0^G^[]11;rgb:1010/2020/3a3a^G"
                            "^[]12;rgb:ffff/8080/0000^G^[]11;rgb:ffff/ffff/ffff^G^[]11;rgb:1010/2020/3a3a^G"))
        << text();
    // Nothing else was answered.
    qlt_surface_text(host.surface, "x", 1);
    EXPECT_TRUE(screenShows("3a3a^Gx")) << text();
}

TEST_F(SurfaceTest, KeysReachTheChild) {
    open(kRawCat);
    ASSERT_TRUE(screenShows("ready"));
    qlt_input_key_s up{QLT_INPUT_PRESS, 0, 0, QLT_KEY_UP, nullptr, 0, false};
    qlt_input_key_s ctrlC{QLT_INPUT_PRESS, QLT_MODS_CTRL, 0, 0, "\x03", 'c', false};
    qlt_input_key_s a{QLT_INPUT_PRESS, 0, 0, 0, "a", 'a', false};
    EXPECT_TRUE(qlt_surface_key(host.surface, up));
    EXPECT_TRUE(qlt_surface_key(host.surface, ctrlC));
    EXPECT_TRUE(qlt_surface_key(host.surface, a));
    EXPECT_TRUE(screenShows("^[[A^Ca"));
}

TEST_F(SurfaceTest, MouseReportingGoesToTheChildUnlessShiftIsHeld) {
    open("stty raw -echo; printf '\\033[?1002h\\033[?1006hready\\n'; exec cat -v");
    ASSERT_TRUE(screenShows("ready"));
    // Cell (col 4, row 2) in 10x20 cells; SGR reports are 1-based.
    qlt_surface_mouse_pos(host.surface, 45, 45, 0);
    EXPECT_TRUE(qlt_surface_mouse_button(host.surface, QLT_MOUSE_PRESS, QLT_MOUSE_LEFT, 0));
    qlt_surface_mouse_pos(host.surface, 65, 45, 0); // drag
    EXPECT_TRUE(qlt_surface_mouse_button(host.surface, QLT_MOUSE_RELEASE, QLT_MOUSE_LEFT, 0));
    qlt_surface_mouse_scroll(host.surface, 0, 1.0 / 3, 0); // one line up: wheel button
    ASSERT_TRUE(screenShows("^[[<0;5;3M^[[<32;7;3M^[[<0;7;3m^[[<64;7;3M"));
    EXPECT_FALSE(qlt_surface_has_selection(host.surface));
    // Shift selects instead.
    qlt_surface_mouse_pos(host.surface, 5, 5, QLT_MODS_SHIFT);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_PRESS, QLT_MOUSE_LEFT, QLT_MODS_SHIFT);
    qlt_surface_mouse_pos(host.surface, 45, 5, QLT_MODS_SHIFT);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_RELEASE, QLT_MOUSE_LEFT, QLT_MODS_SHIFT);
    EXPECT_EQ(surface().selectionText(), "ready");
    // The right button is the host's (its context menu) when nothing reports.
    EXPECT_FALSE(qlt_surface_mouse_button(host.surface, QLT_MOUSE_PRESS, QLT_MOUSE_RIGHT, QLT_MODS_SHIFT));
}

TEST_F(SurfaceTest, DoubleWidthRowsSelectByTheirWideCells) {
    open("printf '\\033#6wide\\n'; exec cat");
    ASSERT_TRUE(screenShows("wide"));
    // Cells of 10 pixels, 20 on the double-width row: x = 45 is its third.
    qlt_surface_mouse_pos(host.surface, 5, 5, 0);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_PRESS, QLT_MOUSE_LEFT, 0);
    qlt_surface_mouse_pos(host.surface, 45, 5, 0);
    qlt_surface_mouse_button(host.surface, QLT_MOUSE_RELEASE, QLT_MOUSE_LEFT, 0);
    EXPECT_EQ(surface().selectionText(), "wid");
}

TEST_F(SurfaceTest, BracketedPasteFromTheClipboard) {
    open("stty raw -echo; printf '\\033[?2004hready\\n'; exec cat -v");
    ASSERT_TRUE(screenShows("ready"));
    host.clipboardText = "one\ntwo\x1b[201~";
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "paste_from_clipboard", 20));
    ASSERT_EQ(host.reads.size(), 1u);
    EXPECT_EQ(host.reads[0].first, QLT_CLIPBOARD_STANDARD);
    // The end marker inside the text was a reason to ask first.
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_EQ(host.confirms[0].kind, QLT_CLIPBOARD_REQUEST_PASTE);
    qlt_surface_complete_clipboard_request(host.surface, host.confirms[0].text.c_str(), host.confirms[0].state, true);
    // Only one bracket end reaches the child: the one the terminal added.
    ASSERT_TRUE(screenShows("two^[[201~"));
    EXPECT_NE(text().find("^[[200~one"), std::string::npos);
    EXPECT_EQ(text().find("two^[[201~^[[201~"), std::string::npos);
}

TEST_F(SurfaceTest, UnsafePasteAsksAndDenialSendsNothing) {
    open(kRawCat);
    ASSERT_TRUE(screenShows("ready"));
    host.clipboardText = "rm -rf x\n";
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "paste_from_selection", 20));
    EXPECT_EQ(host.reads.at(0).first, QLT_CLIPBOARD_SELECTION);
    ASSERT_EQ(host.confirms.size(), 1u);
    qlt_surface_complete_clipboard_request(host.surface, "", host.confirms[0].state, false);
    // A second answer to the same request is ignored.
    qlt_surface_complete_clipboard_request(host.surface, "rm -rf x\n", host.confirms[0].state, true);
    host.clipboardText = "safe";
    ASSERT_TRUE(qlt_surface_binding_action(host.surface, "paste_from_clipboard", 20));
    ASSERT_TRUE(screenShows("safe"));
    EXPECT_EQ(text().find("rm -rf"), std::string::npos);
    // No clipboard text: the action is not performed.
    host.clipboardText = nullptr;
    EXPECT_FALSE(qlt_surface_binding_action(host.surface, "paste_from_clipboard", 20));
}

TEST_F(SurfaceTest, Osc52WriteAndConfirmedRead) {
    host.clipboardText = "secret";
    open("stty raw -echo; printf '\\033]52;c;aGVsbG8=\\007\\033]52;c;?\\007ready\\n'; exec cat -v");
    ASSERT_TRUE(screenShows("ready"));
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0].data, "hello");
    EXPECT_FALSE(host.writes[0].confirm); // writes are allowed by default
    ASSERT_EQ(host.reads.size(), 1u);
    // The read always goes through the confirm callback first.
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_EQ(host.confirms[0].text, "secret");
    EXPECT_EQ(host.confirms[0].kind, QLT_CLIPBOARD_REQUEST_OSC_52_READ);
    qlt_surface_complete_clipboard_request(host.surface, "secret", host.confirms[0].state, true);
    EXPECT_TRUE(screenShows("^[]52;c;c2VjcmV0^G"));
}

TEST_F(SurfaceTest, Osc52DeniedReadSendsNothing) {
    host.clipboardText = "secret";
    open("stty raw -echo; printf '\\033]52;c;?\\033\\\\ready\\n'; exec cat -v");
    ASSERT_TRUE(screenShows("ready"));
    ASSERT_EQ(host.reads.size(), 1u);
    ASSERT_EQ(host.confirms.size(), 1u);
    qlt_surface_complete_clipboard_request(host.surface, "", host.confirms[0].state, false);
    qlt_surface_text(host.surface, "z", 1);
    ASSERT_TRUE(screenShows("z"));
    EXPECT_EQ(text().find("52;"), std::string::npos);
}

TEST_F(SurfaceTest, Osc52FloodsAreBounded) {
    // A child flooding clipboard reads gets one pending confirmation; a flood
    // of writes reaches the host at a bounded rate.
    host.clipboardText = "secret";
    open(kRawCat);
    ASSERT_TRUE(screenShows("ready"));
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "\x1b]52;c;?\x07\x1b]52;c;aGVsbG8=\x07";
    surface().feed(flood);
    EXPECT_EQ(host.reads.size(), 1u);
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_LE(host.writes.size(), 5u);
    EXPECT_GE(host.writes.size(), 1u);
    // Once the waiting read is answered, the next one is served.
    qlt_surface_complete_clipboard_request(host.surface, "", host.confirms[0].state, false);
    surface().feed("\x1b]52;c;?\x07");
    EXPECT_EQ(host.reads.size(), 2u);
    EXPECT_EQ(host.confirms.size(), 2u);
}

TEST(SurfaceConfig, ClipboardPolicies) {
    for (const auto &[configText, expectWrite, expectConfirm] :
         {std::tuple{"clipboard-write = ask\n", true, true}, std::tuple{"clipboard-write = deny\n", false, false}}) {
        Host host;
        qlt_config_t config = qlt_config_new();
        const std::string path = std::filesystem::temp_directory_path() / ("termlib-p-" + std::to_string(::getpid()));
        std::ofstream(path) << configText << "clipboard-read = deny\n";
        qlt_config_load_file(config, path.c_str());
        std::filesystem::remove(path);
        const qlt_runtime_config_s rt = runtimeFor(host);
        qlt_app_t app = qlt_app_new(&rt, config);
        qlt_surface_config_s c = qlt_surface_config_new();
        c.userdata = &host;
        c.command = "printf '\\033]52;c;aGk=\\007\\033]52;c;?\\007ready'; sleep 5";
        host.surface = qlt_surface_new(app, &c);
        ASSERT_NE(host.surface, nullptr);
        ASSERT_TRUE(waitFor(
            [&] { return screenText(qlt::Surface::from(host.surface)->screen()).find("ready") != std::string::npos; },
            [&] { qlt_app_tick(app); }));
        EXPECT_EQ(host.writes.size(), expectWrite ? 1u : 0u) << configText;
        if (expectWrite) {
            EXPECT_EQ(host.writes[0].confirm, expectConfirm);
        }
        EXPECT_TRUE(host.reads.empty()); // reads denied outright
        qlt_surface_free(host.surface);
        qlt_app_free(app);
        qlt_config_free(config);
    }
}

TEST_F(SurfaceTest, ChildExitClosesOnceAndReleasesThePty) {
    open("printf 'bye'; exit 3");
    const int fd = surface().ptyFd();
    const pid_t pid = surface().childPid();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_TRUE(tickUntil([&] { return !host.closes.empty(); }));
    EXPECT_EQ(host.closes, std::vector<std::string>{"exited"});
    EXPECT_TRUE(qlt_surface_process_exited(host.surface));
    EXPECT_EQ(text(), "bye"); // the last output was read before closing
    EXPECT_EQ(surface().ptyFd(), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1); // reaped, no zombie
    for (int i = 0; i < 20; ++i)
        qlt_app_tick(app);
    EXPECT_EQ(host.closes.size(), 1u);
}

TEST_F(SurfaceTest, FreeingASurfaceEndsItsChild) {
    open("sleep 30");
    const pid_t pid = surface().childPid();
    ASSERT_EQ(::kill(pid, 0), 0);
    qlt_surface_free(host.surface);
    host.surface = nullptr;
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(SurfaceTest, ChildInheritsOnlyTheStandardDescriptors) {
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0); // deliberately not close-on-exec
    open("exec ls /proc/self/fd");
    ASSERT_TRUE(tickUntil([&] { return !host.closes.empty(); }));
    // ls itself holds one descriptor for the directory it lists.
    EXPECT_EQ(text(), "0  1  2  3");
    ::close(leak[0]);
    ::close(leak[1]);
}

TEST_F(SurfaceTest, ACallbackMayFreeTheSurface) {
    open("printf '\\033]2;a\\007\\033]2;b\\007'; sleep 5");
    static Host *current;
    current = &host;
    // Free the surface from inside the first title callback.
    qlt_app_free(app);
    qlt_runtime_config_s rt = runtimeFor(host);
    rt.action_cb = [](qlt_app_t, qlt_target_s target, qlt_action_s) {
        current->actions.push_back("freed");
        qlt_surface_free(target.surface);
        current->surface = nullptr;
        return true;
    };
    host.surface = nullptr;
    app = qlt_app_new(&rt, config);
    qlt_surface_config_s c = qlt_surface_config_new();
    c.userdata = &host;
    c.command = "printf '\\033]2;a\\007\\033]2;b\\007'; sleep 5";
    host.surface = qlt_surface_new(app, &c);
    ASSERT_TRUE(tickUntil([&] { return host.surface == nullptr; }));
    qlt_app_tick(app);
    EXPECT_EQ(host.actions, std::vector<std::string>{"freed"});
}

TEST(SurfaceCreate, UnrunnableShellFails) {
    Host host;
    qlt_config_t config = qlt_config_new();
    const qlt_runtime_config_s rt = runtimeFor(host);
    qlt_app_t app = qlt_app_new(&rt, config);
    EXPECT_EQ(qlt_surface_new(app, nullptr), nullptr);
    qlt_surface_config_s c = qlt_surface_config_new();
    c.command = "exit 0";
    qlt_surface_t s = qlt_surface_new(app, &c);
    EXPECT_NE(s, nullptr);
    qlt_app_free(app); // frees the surface still open
    qlt_config_free(config);
}

TEST_F(SurfaceTest, ProcessReportsTheChildAndItsForegroundGroup) {
    open("exec bash --norc --noprofile -i");
    const pid_t shell = surface().childPid();
    // At the prompt the shell's own group is in the foreground.
    ASSERT_TRUE(tickUntil([&] { return qlt_surface_process(host.surface).foreground_pgid == shell; }));
    EXPECT_EQ(qlt_surface_process(host.surface).pid, shell);
    // A job started from the shell gets a group of its own and the terminal.
    qlt_surface_text(host.surface, "sleep 30\r", 9);
    ASSERT_TRUE(tickUntil([&] {
        const qlt_surface_process_s p = qlt_surface_process(host.surface);
        if (p.foreground_pgid <= 0 || p.foreground_pgid == shell)
            return false;
        std::ifstream comm("/proc/" + std::to_string(p.foreground_pgid) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name == "sleep";
    }));
    // Ctrl+C flushes typed-ahead input, so the shell must be back first.
    qlt_surface_text(host.surface, "\x03", 1);
    ASSERT_TRUE(tickUntil([&] { return qlt_surface_process(host.surface).foreground_pgid == shell; }));
    qlt_surface_text(host.surface, "exit\r", 5);
    ASSERT_TRUE(tickUntil([&] { return !host.closes.empty(); }));
    const qlt_surface_process_s ended = qlt_surface_process(host.surface);
    EXPECT_EQ(ended.pid, -1);
    EXPECT_EQ(ended.foreground_pgid, -1);
    EXPECT_EQ(qlt_surface_process(nullptr).pid, -1);
}

// A host that ticks only when the wake-up callback asks (no timer) still
// sees all output of a flood and closes the surface when the child ends,
// also when a background job keeps the child's terminal open.
TEST_F(SurfaceTest, TickingOnWakeUpsAloneIsEnough) {
    struct Case {
        const char *name;
        const char *command;
        const char *lastText;
    };
    const Case cases[] = {
        {"flood", "seq 1 300000; echo done-flood", "done-flood"},
        {"plain exit", "echo done-exit", "done-exit"},
        {"job holds the terminal", "trap '' HUP; sleep 30 & echo done-orphan", "done-orphan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.closes.clear(); // wake-ups left over stay: a real host never drops one
        open(c.command);
        const auto onWakeUp = [&] {
            if (host.wakeups.exchange(0) > 0)
                qlt_app_tick(app);
        };
        EXPECT_TRUE(waitFor([&] { return !host.closes.empty(); }, onWakeUp, std::chrono::seconds(30)));
        EXPECT_NE(text().find(c.lastText), std::string::npos) << text();
        qlt_surface_free(host.surface);
        host.surface = nullptr;
    }
}
