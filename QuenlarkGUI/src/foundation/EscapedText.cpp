/*
 * Writes characters that could mislead a reader as visible escapes. One function covers control
 * characters, separators, bidirectional formatting and the backslash, the other only the
 * bidirectional characters; both share the same test and hex form.
 */
#include "foundation/EscapedText.h"

#include <QList>

#include <algorithm>

namespace Quenlark {

namespace {

QString hex(char32_t c, int width) { return QString::number(uint(c), 16).toUpper().rightJustified(width, u'0'); }

bool isBidiFormatting(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString escapedForDisplay(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // These four must be caught before the range test below, which would turn a line feed into
        // "\x0A". `continue` moves on to the next character of the loop.
        switch (c) {
        case U'\\': out += QStringLiteral("\\\\"); continue;
        case U'\n': out += QStringLiteral("\\n"); continue;
        case U'\r': out += QStringLiteral("\\r"); continue;
        case U'\t': out += QStringLiteral("\\t"); continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            out += QStringLiteral("\\x") + hex(c, 2);
        else if (c == 0x2028 || c == 0x2029 || isBidiFormatting(c))
            out += QStringLiteral("\\u{") + hex(c, 4) + u'}';
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString escapedBidiControls(const QString &text) {
    // Looking at single UTF-16 units is enough: the listed characters all lie below U+10000, and
    // surrogate halves match none of the ranges.
    const bool any = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isBidiFormatting(c.unicode()); });
    if (!any)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (isBidiFormatting(c.unicode()))
            out += QStringLiteral("\\u{") + hex(c.unicode(), 4) + u'}';
        else
            out += c;
    }
    return out;
}

} // namespace Quenlark
