#include "KeyEncoder.h"

#include "TermTestUtil.h"

#include <gtest/gtest.h>

namespace keyencodertests {

using namespace qlt;
using qlt::test::CaptureListener;

namespace {

struct KeyCase {
    const char *name;
    qlt_input_key_s key;
    const char *expected; // nullptr: not the terminal's key
};

qlt_input_key_s k(uint32_t code, qlt_input_mods_t mods = 0, const char *text = nullptr, uint32_t unshifted = 0,
                  qlt_input_mods_t consumed = 0) {
    return qlt_input_key_s{QLT_INPUT_PRESS, mods, consumed, code, text, unshifted, false};
}

} // namespace

TEST(KeyEncoder, Table) {
    const KeyCase cases[] = {
        {"enter", k(QLT_KEY_ENTER), "\r"},
        {"tab", k(QLT_KEY_TAB), "\t"},
        {"shift tab", k(QLT_KEY_TAB, QLT_MODS_SHIFT), "\x1b[Z"},
        {"backspace", k(QLT_KEY_BACKSPACE), "\x7f"},
        {"escape", k(QLT_KEY_ESCAPE), "\x1b"},
        {"up", k(QLT_KEY_UP), "\x1b[A"},
        {"ctrl right", k(QLT_KEY_RIGHT, QLT_MODS_CTRL), "\x1b[1;5C"},
        {"delete", k(QLT_KEY_DELETE), "\x1b[3~"},
        {"f1", k(QLT_KEY_F1), "\x1bOP"},
        {"f5", k(QLT_KEY_F5), "\x1b[15~"},
        {"letter", k(0, 0, "a", 'a'), "a"},
        {"shifted letter", k(0, QLT_MODS_SHIFT, "A", 'a', QLT_MODS_SHIFT), "A"},
        {"unicode text", k(0, 0, "\xc3\xa9", 0xe9), "\xc3\xa9"},
        {"ctrl c", k(0, QLT_MODS_CTRL, "\x03", 'c'), "\x03"},
        {"ctrl shift c", k(0, QLT_MODS_CTRL | QLT_MODS_SHIFT, "C", 'c'), "\x03"},
        {"ctrl space", k(0, QLT_MODS_CTRL, " ", ' '), ""}, // NUL, compared below
        {"ctrl [", k(0, QLT_MODS_CTRL, "[", '['), "\x1b"},
        {"ctrl /", k(0, QLT_MODS_CTRL, "/", '/'), "\x1f"},
        {"alt x", k(0, QLT_MODS_ALT, "x", 'x'), "\x1bx"},
        {"ctrl alt a", k(0, QLT_MODS_CTRL | QLT_MODS_ALT, "a", 'a'), "\x1b\x01"},
        {"super c is the host's", k(0, QLT_MODS_SUPER, "c", 'c'), nullptr},
        {"bare modifier", k(0, QLT_MODS_SHIFT), nullptr},
    };
    for (const auto &c : cases) {
        std::string text;
        const bool taken = encodeKey(c.key, TermModes{}, text);
        if (!c.expected) {
            EXPECT_FALSE(taken) << c.name;
            continue;
        }
        EXPECT_TRUE(taken) << c.name;
        const std::string expected =
            std::string(c.name) == "ctrl space" ? std::string("\0", 1) : std::string(c.expected);
        EXPECT_EQ(text, expected) << c.name;
    }
}

// xterm's PC-style keys with modifiers (ctlseqs, "PC-Style Function Keys"):
// the parameter is 1 + Shift 1 + Alt 2 + Control 4, sent as CSI 1 ; m final
// for cursor keys, Home, End and F1-F4 (in either cursor-key mode) and as
// CSI n ; m ~ for the editing keys and F5-F12.
TEST(KeyEncoder, ModifiedKeysAsXtermEncodesThem) {
    constexpr auto S = QLT_MODS_SHIFT, A = QLT_MODS_ALT, C = QLT_MODS_CTRL;
    struct Modifiers {
        qlt_input_mods_t mods;
        const char *param;
    };
    const Modifiers modifiers[] = {{S, "2"},     {A, "3"},     {S | A, "4"},    {C, "5"},
                                   {S | C, "6"}, {A | C, "7"}, {S | A | C, "8"}};
    struct Key {
        uint32_t code;
        const char *prefix; // before the parameter
        const char *final;  // after it
    };
    const Key keys[] = {
        {QLT_KEY_UP, "\x1b[1;", "A"},     {QLT_KEY_DOWN, "\x1b[1;", "B"},    {QLT_KEY_RIGHT, "\x1b[1;", "C"},
        {QLT_KEY_LEFT, "\x1b[1;", "D"},   {QLT_KEY_HOME, "\x1b[1;", "H"},    {QLT_KEY_END, "\x1b[1;", "F"},
        {QLT_KEY_F1, "\x1b[1;", "P"},     {QLT_KEY_F4, "\x1b[1;", "S"},      {QLT_KEY_INSERT, "\x1b[2;", "~"},
        {QLT_KEY_DELETE, "\x1b[3;", "~"}, {QLT_KEY_PAGE_UP, "\x1b[5;", "~"}, {QLT_KEY_PAGE_DOWN, "\x1b[6;", "~"},
        {QLT_KEY_F5, "\x1b[15;", "~"},    {QLT_KEY_F12, "\x1b[24;", "~"},
    };
    TermModes applicationKeys;
    applicationKeys.cursorKeysApp = true;
    for (const Key &key : keys) {
        for (const Modifiers &m : modifiers) {
            const std::string expected = std::string(key.prefix) + m.param + key.final;
            for (const TermModes &modes : {TermModes{}, applicationKeys}) {
                std::string text;
                ASSERT_TRUE(encodeKey(k(key.code, m.mods), modes, text));
                EXPECT_EQ(text, expected) << "key " << key.code << " modifiers " << m.param
                                          << (modes.cursorKeysApp ? " (application cursor keys)" : "");
            }
        }
    }
    // Ctrl+Alt+Up, as a program reads it when the application leaves it.
    std::string text;
    ASSERT_TRUE(encodeKey(k(QLT_KEY_UP, A | C), TermModes{}, text));
    EXPECT_EQ(text, "\x1b[1;7A");
}

TEST(KeyEncoder, CursorKeysFollowApplicationMode) {
    CaptureListener l;
    TermScreen s(2, 10, 10, l);
    s.write("\x1b[?1h"); // DECCKM
    std::string text;
    ASSERT_TRUE(encodeKey(k(QLT_KEY_UP), s.modes(), text));
    EXPECT_EQ(text, "\x1bOA");
}

TEST(KeyEncoder, ReleasesAndCompositionSendNothing) {
    std::string text;
    auto release = k(0, 0, "a", 'a');
    release.action = QLT_INPUT_RELEASE;
    EXPECT_FALSE(encodeKey(release, TermModes{}, text));
    auto composing = k(0, 0, "a", 'a');
    composing.composing = true;
    EXPECT_FALSE(encodeKey(composing, TermModes{}, text));
    EXPECT_TRUE(text.empty());
}

} // namespace keyencodertests
