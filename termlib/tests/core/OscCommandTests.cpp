#include "OscCommand.h"

#include <gtest/gtest.h>

namespace osccommandtests {

using namespace qlt;

TEST(OscCommand, TitlesAndNotifications) {
    EXPECT_EQ(std::get<OscTitle>(parseOsc("2;build \x01ok", "box")).title, "build ok");
    EXPECT_EQ(std::get<OscTitle>(parseOsc("0;x;y", "box")).title, "x;y");
    EXPECT_EQ(std::get<OscTitle>(parseOsc("2;", "box")).title, "");
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("1;icon", "box")));

    auto n9 = std::get<OscNotification>(parseOsc("9;Build finished", "box"));
    EXPECT_EQ(n9.title, "");
    EXPECT_EQ(n9.body, "Build finished");
    auto n777 = std::get<OscNotification>(parseOsc("777;notify;Tests;3 failed; see log", "box"));
    EXPECT_EQ(n777.title, "Tests");
    EXPECT_EQ(n777.body, "3 failed; see log");
    // ConEmu's OSC 9 sub-commands (progress and the like) are not notifications.
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("9;4;1;50", "box")));
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("9;12", "box")));
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("777;other;a;b", "box")));
}

TEST(OscCommand, HostTextLosesControlsAndKeepsValidUtf8) {
    struct Case {
        const char *name, *in, *out;
    };
    const Case cases[] = {
        {"plain and non-ASCII", "caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
        {"C0 and DEL", "a\x01\x1b[31mb\x7f", "a[31mb"},
        {"C1 in UTF-8",
         "a\xc2\x9b"
         "31mb\xc2\x85",
         "a31mb"},
        {"bidi overrides and isolates",
         "\xe2\x80\xae"
         "evil\xe2\x80\xac\xe2\x81\xa6x\xe2\x81\xa9",
         "evilx"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"raw C1 byte",
         "a\x9b"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"truncated sequence", "a\xe4\xb8", "a\xef\xbf\xbd"},
        {"truncated then text", "\xe4\xb8x", "\xef\xbf\xbdx"},
        {"overlong", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(oscStripControls(c.in), c.out) << c.name;
        EXPECT_EQ(std::get<OscTitle>(parseOsc(std::string("2;") + c.in, "box")).title, c.out) << c.name;
        EXPECT_EQ(std::get<OscNotification>(parseOsc(std::string("777;notify;") + c.in + ";" + c.in, "box")).body,
                  c.out)
            << c.name;
    }
}

TEST(OscCommand, WorkingDirectory) {
    struct Case {
        const char *payload;
        const char *expected; // nullptr: ignored
    } cases[] = {
        {"7;file:///home/u/src", "/home/u/src"},
        {"7;file://localhost/tmp", "/tmp"},
        {"7;file://BOX/tmp/a%20b", "/tmp/a b"},
        {"7;file://otherhost/tmp", nullptr}, // another machine's path means nothing here
        {"7;http://box/tmp", nullptr},
        {"7;file://box/tmp/%00x", nullptr}, // NUL
        {"7;file://box/tmp/%4", nullptr},   // broken escape
        {"7;file://box", nullptr},
    };
    for (const auto &c : cases) {
        const OscCommand cmd = parseOsc(c.payload, "box");
        if (c.expected) {
            ASSERT_TRUE(std::holds_alternative<OscWorkingDirectory>(cmd)) << c.payload;
            EXPECT_EQ(std::get<OscWorkingDirectory>(cmd).path, c.expected) << c.payload;
        } else {
            EXPECT_TRUE(std::holds_alternative<OscIgnored>(cmd)) << c.payload;
        }
    }
}

TEST(OscCommand, Clipboard) {
    auto w = std::get<OscClipboardWrite>(parseOsc("52;c;aGVsbG8gd29ybGQ=", "box"));
    EXPECT_EQ(w.clipboard, QLT_CLIPBOARD_STANDARD);
    EXPECT_EQ(w.data, "hello world");
    EXPECT_EQ(std::get<OscClipboardWrite>(parseOsc("52;p;eA==", "box")).clipboard, QLT_CLIPBOARD_PRIMARY);
    EXPECT_EQ(std::get<OscClipboardWrite>(parseOsc("52;s;eA==", "box")).clipboard, QLT_CLIPBOARD_SELECTION);
    EXPECT_EQ(std::get<OscClipboardWrite>(parseOsc("52;;eA==", "box")).clipboard, QLT_CLIPBOARD_STANDARD);
    auto r = std::get<OscClipboardRead>(parseOsc("52;c;?", "box"));
    EXPECT_EQ(r.selector, 'c');
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("52;c;not*base64", "box")));
    EXPECT_TRUE(std::holds_alternative<OscIgnored>(parseOsc("52;c;eA==eA", "box")));
}

// Colours set, asked for and reset: OSC 4 and 5 in index and colour pairs,
// OSC 10 onwards one colour after another, the resets with or without a
// list; what cannot be read is skipped.
TEST(OscCommand, ColourOperations) {
    using K = OscColourOp::Kind;
    struct Case {
        const char *payload;
        std::vector<OscColourOp> ops; // empty: ignored
    };
    const Case cases[] = {
        {"10;?", {{K::Query, 10}}},
        {"12;?", {{K::Query, 12}}},
        {"10;?;?", {{K::Query, 10}, {K::Query, 11}}},
        {"11;?;?;?", {{K::Query, 11}, {K::Query, 12}}},
        {"10;#fff;?", {{K::Set, 10, 0, 0xF0F0F0}, {K::Query, 11}}},
        {"11;rgb:0/0/0", {{K::Set, 11, 0, 0}}},
        {"11;rgb:f/80/1234", {{K::Set, 11, 0, 0xFF8012}}},
        {"12;#123456789abc", {{K::Set, 12, 0, 0x12569A}}},
        {"12;#12345", {}},
        {"11;red", {}}, // colour names are not known
        {"11", {}},
        {"11;", {}},
        {"11;??", {}},
        {"11;rgb:1/2", {}},
        {"11;rgb:12345/0/0", {}},
        {"4;1;?", {{K::Query, 4, 1}}},
        {"4;1;#ff0000;300;?;x;?;255;rgb:1/2/3;260;?",
         {{K::Set, 4, 1, 0xFF0000}, {K::Set, 4, 255, 0x112233}, {K::Query, 4, 260}}},
        {"4;1", {}},
        {"5;0;?;4;#010203;5;?", {{K::Query, 5, 0}, {K::Set, 5, 4, 0x010203}}},
        {"104", {{K::ResetAll, 4}}},
        {"104;", {{K::ResetAll, 4}}},
        {"104;3;256;x", {{K::Reset, 4, 3}, {K::Reset, 4, 256}}},
        {"105", {{K::ResetAll, 5}}},
        {"105;2", {{K::Reset, 5, 2}}},
        {"110", {{K::Reset, 10}}},
        {"111;", {{K::Reset, 11}}},
        {"112", {{K::Reset, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        const OscCommand command = parseOsc(c.payload, "box");
        if (c.ops.empty())
            EXPECT_TRUE(std::holds_alternative<OscIgnored>(command));
        else
            EXPECT_EQ(std::get<OscColours>(command).ops, c.ops);
    }
    EXPECT_EQ(oscColorReport(11, 0x0C0E16), "\x1b]11;rgb:0c0c/0e0e/1616");
    EXPECT_EQ(oscColorReport(10, 0xFFFFFF), "\x1b]10;rgb:ffff/ffff/ffff");
    EXPECT_EQ(oscColorReport("4;17", 0x00005F), "\x1b]4;17;rgb:0000/0000/5f5f");
}

TEST(OscCommand, Base64RoundTrip) {
    for (std::string s : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10 binary"}) {
        std::string decoded;
        ASSERT_TRUE(oscBase64Decode(oscBase64Encode(s), decoded));
        EXPECT_EQ(decoded, s);
    }
    EXPECT_EQ(oscBase64Encode("secret"), "c2VjcmV0");
}

} // namespace osccommandtests
