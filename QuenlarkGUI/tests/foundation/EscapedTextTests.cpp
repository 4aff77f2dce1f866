// Text from outside shown to the user: what could add lines or turn the line
// around is written out as an escape, everything else is kept.
#include "foundation/EscapedText.h"

#include <gtest/gtest.h>

using namespace Quenlark;

TEST(EscapedText, ControlAndBidiCharactersAreWrittenOut) {
    struct Case {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"plain, accents and emoji kept", QStringLiteral("/home/ana/Projekt \u00e9t\u00e9 \U0001F600"),
         QStringLiteral("/home/ana/Projekt \u00e9t\u00e9 \U0001F600")},
        {"new lines add no paragraph", QStringLiteral("/tmp/x\n\n(trusted)."),
         QStringLiteral("/tmp/x\\n\\n(trusted).")},
        {"right-to-left override", QStringLiteral("/tmp/\u202Egpj.exe"), QStringLiteral("/tmp/\\u{202E}gpj.exe")},
        {"isolates and marks", QStringLiteral("a\u2066b\u2069c\u200Fd\u061C"),
         QStringLiteral("a\\u{2066}b\\u{2069}c\\u{200F}d\\u{061C}")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029"), QStringLiteral("a\\u{2028}b\\u{2029}")},
        {"C0, DEL and C1", QStringLiteral("\t\r\x1b[31m\x7f") + QChar(0x85),
         QStringLiteral("\\t\\r\\x1B[31m\\x7F\\x85")},
        {"a backslash cannot fake an escape", QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapedForDisplay(c.text).toStdString(), c.shown.toStdString()) << c.name;
}

// Log lines keep their lines, tabs and controls as they are; only the
// characters that turn the line around are written out.
TEST(EscapedText, BidiControlsAloneAreWrittenOutInLogLines) {
    struct Case {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"nothing to escape", QStringLiteral("line 1\n\tline 2 \x1b]0;x\x07 \\n"),
         QStringLiteral("line 1\n\tline 2 \x1b]0;x\x07 \\n")},
        {"override", QStringLiteral("ctl \u202E3ENILRRE"), QStringLiteral("ctl \\u{202E}3ENILRRE")},
        {"every embedding, override and isolate",
         QStringLiteral("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"),
         QStringLiteral("\\u{202A}\\u{202B}\\u{202C}\\u{202D}\\u{202E}\\u{2066}\\u{2067}\\u{2068}\\u{2069}")},
        {"neighbours kept", QStringLiteral("\u2029\u2065\u206A\u2029\u202F"),
         QStringLiteral("\u2029\u2065\u206A\u2029\u202F")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapedBidiControls(c.text).toStdString(), c.shown.toStdString()) << c.name;
}
