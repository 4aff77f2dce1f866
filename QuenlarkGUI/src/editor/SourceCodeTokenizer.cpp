/*
 * Turns source text into coloured ranges with single-pass scanners that look at one character, or
 * a few ahead, at a time. syntaxSpans picks the script or the Markdown scanner; the Markdown one
 * walks line by line and hands script fences to scriptSpans and ordinary lines to
 * inlineMarkdownSpans. Tags and brace expressions recurse: scriptSpans calls jsxTagSpans, which
 * calls braceExpressionSpans, which calls scriptSpans on the text between the braces. Each scanner
 * indexes its own piece and adds the piece's offset when it records a span, so results from nested
 * calls can be appended unchanged.
 */
#include "editor/SourceCodeTokenizer.h"

#include <QChar>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_set>

namespace Quenlark {

namespace {

using Text = std::u16string_view;
constexpr std::size_t npos = Text::npos;

// The code point at `i` and the index after it.
inline char32_t codePointAt(Text text, std::size_t i, std::size_t *next) {
    // The caller must pass an `i` below text.size(). A surrogate without its partner is returned
    // as it is and counts as one unit, so malformed UTF-16 still moves the index on.
    const char16_t c = text[i];
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
        *next = i + 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *next = i + 1;
    return c;
}

inline std::size_t nextIndex(Text text, std::size_t i) {
    std::size_t next = 0;
    codePointAt(text, i, &next);
    return next;
}

inline bool isLetter(char32_t c) {
    // ASCII is decided by plain comparison; other characters use Qt's Unicode tables. The three
    // tests below are built the same way.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return QChar::isLetter(c);
}

inline bool isNumeric(char32_t c) {
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return QChar::isNumber(c);
}

inline bool isUpper(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    return QChar::isUpper(c);
}

inline bool isWhitespace(char32_t c) {
    if (c < 0x80)
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    return QChar::isSpace(c);
}

inline bool isLetterOrUnderscore(char32_t c) { return c == '_' || isLetter(c); }

// `i` must not be greater than text.size(), or substr throws.
inline bool startsWith(Text text, std::size_t i, Text prefix) { return text.substr(i).starts_with(prefix); }

// `location` counts from the start of the piece being scanned and `offset` is where that piece
// begins in the whole text. A span found at 3 in a line that starts at 40 is stored at 43.
inline void add(SyntaxSpans &spans, std::size_t offset, std::size_t location, std::size_t length, SyntaxKind kind) {
    spans.push_back({offset + location, length, kind});
}

// From an opening quote: past the closing one (a backslash skips the next
// character; line feeds do not end it), else the end of the text.
std::size_t scanString(Text text, std::size_t start) {
    const char16_t quote = text[start];
    std::size_t i = start + 1;
    while (i < text.size()) {
        const char16_t c = text[i];
        // Steps over the backslash and then over the character after it, so an escaped quote never
        // reaches the test below. For "a\"b" the scan goes from 2 to 4, meets the closing quote at
        // 5 and returns 6. The size check covers a backslash that ends the text.
        if (c == u'\\') {
            i = nextIndex(text, i);
            if (i < text.size())
                i = nextIndex(text, i);
            continue;
        }
        if (c == quote)
            return i + 1;
        i = nextIndex(text, i);
    }
    return text.size();
}

// From a "{": past the "}" that closes it, skipping quoted strings; else the end.
std::size_t scanBraces(Text text, std::size_t start) {
    // The opening brace is already counted. For {a:{b:1}} the depth rises to 2 at index 3, falls
    // to 1 at 7 and to 0 at 8, so 9 is returned.
    int depth = 1;
    std::size_t i = start + 1;
    while (i < text.size()) {
        const char16_t c = text[i];
        // Braces inside quotes must not change the depth: in {"}"} the quoted one is stepped over
        // as part of the string. An unclosed quote takes the scan to the end of the text.
        if (c == u'"' || c == u'\'' || c == u'`') {
            i = scanString(text, i);
            continue;
        }
        if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth == 0)
                return i + 1;
        }
        i = nextIndex(text, i);
    }
    return text.size();
}

// Tells a tag from a less-than sign by the character right after it: "<div", "<_x", "</p" and the
// fragment "<>" qualify, while "a < b" and "<3" do not. A "<" that ends the text is no tag.
bool isTagStart(Text text, std::size_t lt) {
    if (lt + 1 >= text.size())
        return false;
    std::size_t next = 0;
    const char32_t c = codePointAt(text, lt + 1, &next);
    if (c == '>' || isLetterOrUnderscore(c))
        return true;
    if (c == '/' && next < text.size()) {
        std::size_t after = 0;
        return isLetterOrUnderscore(codePointAt(text, next, &after));
    }
    return false;
}

// Letters, digits, "_", "-", ":" and "." of a tag or attribute name.
std::size_t scanTagName(Text text, std::size_t i) {
    while (i < text.size()) {
        std::size_t next = 0;
        const char32_t c = codePointAt(text, i, &next);
        if (!(isLetter(c) || isNumeric(c) || c == '_' || c == '-' || c == ':' || c == '.'))
            break;
        i = next;
    }
    return i;
}

// A brace expression at `start`: "{", the inner text as script with JSX, and
// its last character. Returns the index after it.
std::size_t braceExpressionSpans(Text text, std::size_t start, std::size_t offset, SyntaxSpans &spans) {
    // The end is at least start + 1, so `last` never falls before `start`. A lone "{" at the end
    // of the text gives last == start and gets just the opening span.
    const std::size_t end = scanBraces(text, start);
    add(spans, offset, start, 1, SyntaxKind::punctuation);
    const std::size_t last = end - 1;
    if (last > start) {
        // Empty braces have nothing to scan. Otherwise the inner piece begins one past the brace:
        // with offset 10 and start 4 its own offset is 15. It is shorter than `text`, which is
        // what makes the recursion end.
        if (last > start + 1) {
            SyntaxSpans inner = scriptSpans(text.substr(start + 1, last - start - 1), true, offset + start + 1);
            spans.insert(spans.end(), inner.begin(), inner.end());
        }
        add(spans, offset, last, 1, SyntaxKind::punctuation);
    }
    return end;
}

// Holds views, not copies, so the words must outlive the set. The string literals used below do,
// as they last for the whole run.
struct WordSet {
    std::unordered_set<std::u16string_view> words;
    WordSet(std::initializer_list<std::u16string_view> list) : words(list) {}
    bool contains(Text word) const { return words.contains(word); }
};

// Built on the first call and only read afterwards. C++ makes the initialisation of a local static
// thread-safe, so the scanners may run on several threads.
const auto &keywordSet() {
    static const WordSet set(
        {u"abstract",  u"as",        u"async",      u"await",     u"break",   u"case",       u"catch",
         u"class",     u"const",     u"continue",   u"debugger",  u"declare", u"default",    u"delete",
         u"do",        u"else",      u"enum",       u"export",    u"extends", u"false",      u"finally",
         u"for",       u"from",      u"function",   u"get",       u"if",      u"implements", u"import",
         u"in",        u"infer",     u"instanceof", u"interface", u"is",      u"keyof",      u"let",
         u"module",    u"namespace", u"new",        u"null",      u"of",      u"private",    u"protected",
         u"public",    u"readonly",  u"return",     u"satisfies", u"set",     u"static",     u"super",
         u"switch",    u"this",      u"throw",      u"true",      u"try",     u"type",       u"typeof",
         u"undefined", u"var",       u"while",      u"with",      u"yield"});
    return set;
}

const auto &typeNameSet() {
    static const WordSet set({u"Array",  u"Error",   u"Map",     u"Node",   u"Promise", u"React",   u"Record",
                              u"Set",    u"WeakMap", u"WeakSet", u"any",    u"bigint",  u"boolean", u"never",
                              u"number", u"object",  u"string",  u"symbol", u"unknown", u"void"});
    return set;
}

// The kind of an identifier at [start, end), or none.
std::optional<SyntaxKind> identifierKind(Text text, std::size_t start, std::size_t end) {
    // The tests run from strongest to weakest and the first match wins. A listed word keeps its
    // kind wherever it stands, a capital initial makes a type even before "(", and in foo.bar(1)
    // `bar` is a property because the dot is checked before the call.
    const Text word = text.substr(start, end - start);
    if (isScriptKeyword(word))
        return SyntaxKind::keyword;
    if (isScriptTypeName(word))
        return SyntaxKind::type;
    std::size_t next = 0;
    if (isUpper(codePointAt(text, start, &next)))
        return SyntaxKind::type;
    // Looks back over white space for a dot. Line feeds count as white space, so a member chained
    // on the next line is still a property when `text` holds both lines. Reading single units is
    // enough here, as no white space character needs a surrogate pair.
    std::size_t back = start;
    while (back > 0 && isWhitespace(text[back - 1]))
        --back;
    if (back > 0 && text[back - 1] == u'.')
        return SyntaxKind::property;
    std::size_t ahead = end;
    while (ahead < text.size() && isWhitespace(text[ahead]))
        ++ahead;
    if (ahead < text.size() && text[ahead] == u'(')
        return SyntaxKind::function;
    // A plain variable name gets no span and keeps the editor's default colour.
    return std::nullopt;
}

Text trimBlanks(Text text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// The info word of a fence line's trimmed text, lower-cased ASCII.
SourceCodeLanguage fenceLanguage(Text trimmed) {
    // Needs at least the three marker characters, which the caller has checked with starts_with.
    Text info = trimmed.substr(3);
    while (!info.empty() && isWhitespace(info.front()))
        info.remove_prefix(1);
    std::size_t end = 0;
    while (end < info.size() && !isWhitespace(info[end]))
        ++end;
    std::string word;
    word.reserve(end);
    // Each unit outside ASCII becomes one DEL byte, which occurs in no language name. A plain cast
    // could cut such a unit down to an ASCII letter and produce a false match.
    for (std::size_t i = 0; i < end; ++i)
        word.push_back(info[i] < 0x80 ? static_cast<char>(info[i]) : '\x7f');
    return sourceCodeLanguageFromFenceInfo(word);
}

bool isHeading(Text line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    std::size_t marks = 0;
    while (i < line.size() && line[i] == u'#') {
        ++marks;
        ++i;
    }
    // One to six marks count, followed by white space or the end of the line: "## Title" and a
    // bare "#" are headings, "#tag" and seven marks are not.
    if (marks < 1 || marks > 6)
        return false;
    return i == line.size() || isWhitespace(line[i]);
}

} // namespace

bool isScriptKeyword(std::u16string_view word) { return keywordSet().contains(word); }
bool isScriptTypeName(std::u16string_view word) { return typeNameSet().contains(word); }

// The order of the branches matters: comments and strings come first, so that words, digits and
// tags inside them are swallowed whole. Each branch moves `i` forward by at least one unit, which
// ends the loop and keeps the spans in text order without overlap. Operators and brackets outside
// tags fall through to the last line and get no span.
SyntaxSpans scriptSpans(std::u16string_view text, bool jsx, std::size_t offset) {
    SyntaxSpans spans;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            // The line feed stays outside the comment and is skipped as an ordinary character.
            std::size_t end = text.find(u'\n', i + 2);
            if (end == npos)
                end = n;
            add(spans, offset, i, end - i, SyntaxKind::comment);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const std::size_t close = text.find(u"*/", i + 2);
            const std::size_t end = close == npos ? n : close + 2;
            add(spans, offset, i, end - i, SyntaxKind::comment);
            i = end;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            const std::size_t end = scanString(text, i);
            add(spans, offset, i, end - i, SyntaxKind::string);
            i = end;
            continue;
        }
        // Without `jsx` a "<" is just an operator, so generics such as Map<string, number> are
        // coloured word by word.
        if (jsx && c == u'<' && isTagStart(text, i)) {
            auto [tag, end] = jsxTagSpans(text, i, offset);
            spans.insert(spans.end(), tag.begin(), tag.end());
            i = end;
            continue;
        }
        std::size_t next = 0;
        const char32_t cp = codePointAt(text, i, &next);
        // A number starts with a digit and then takes letters, dots and underscores, so 0xFF, 10n
        // and 1_000.5 are one span each. A sign ends it: 1e-5 gives "1e" and "5".
        if (isNumeric(cp)) {
            std::size_t end = next;
            while (end < n) {
                std::size_t after = 0;
                const char32_t d = codePointAt(text, end, &after);
                if (!(isNumeric(d) || isLetter(d) || d == '.' || d == '_'))
                    break;
                end = after;
            }
            add(spans, offset, i, end - i, SyntaxKind::number);
            i = end;
            continue;
        }
        if (isLetter(cp) || cp == '_' || cp == '$') {
            std::size_t end = next;
            while (end < n) {
                std::size_t after = 0;
                const char32_t d = codePointAt(text, end, &after);
                if (!(isLetter(d) || isNumeric(d) || d == '_' || d == '$'))
                    break;
                end = after;
            }
            // `i` passes the whole word even when it has no kind. Otherwise "format" could be
            // entered again in the middle, and the digit in "x1" would be coloured as a number.
            if (const auto kind = identifierKind(text, i, end))
                add(spans, offset, i, end - i, *kind);
            i = end;
            continue;
        }
        i = next;
    }
    return spans;
}

// Expects a "<" at `start` that isTagStart has accepted. For <a b="1"/> the spans are "<", "a",
// "b", "=", the quoted value and "/>", and the returned index is 10.
std::pair<SyntaxSpans, std::size_t> jsxTagSpans(std::u16string_view text, std::size_t start, std::size_t offset) {
    SyntaxSpans spans;
    const std::size_t n = text.size();
    std::size_t i = start;
    const std::size_t opener = startsWith(text, i, u"</") ? 2 : 1;
    add(spans, offset, i, opener, SyntaxKind::punctuation);
    i += opener;
    if (i < n) {
        std::size_t next = 0;
        // In the fragment "<>" no name follows, so the loop below meets ">" at once and ends the
        // tag.
        if (isLetterOrUnderscore(codePointAt(text, i, &next))) {
            const std::size_t end = scanTagName(text, next);
            add(spans, offset, i, end - i, SyntaxKind::function);
            i = end;
        }
    }
    while (i < n) {
        const char16_t c = text[i];
        std::size_t next = 0;
        const char32_t cp = codePointAt(text, i, &next);
        if (isWhitespace(cp)) {
            i = next;
        } else if (c == u'"' || c == u'\'') {
            // A ">" inside a quoted value belongs to the string and does not end the tag.
            const std::size_t end = scanString(text, i);
            add(spans, offset, i, end - i, SyntaxKind::string);
            i = end;
        } else if (c == u'{') {
            // The whole expression is consumed here, so the arrow in onClick={() => run()} is not
            // taken for the end of the tag.
            i = braceExpressionSpans(text, i, offset, spans);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'>') {
            // Must be tested before the lone "/" further down, which would split "/>" into two
            // spans.
            add(spans, offset, i, 2, SyntaxKind::punctuation);
            return {std::move(spans), i + 2};
        } else if (c == u'>') {
            add(spans, offset, i, 1, SyntaxKind::punctuation);
            return {std::move(spans), i + 1};
        } else if (isLetterOrUnderscore(cp)) {
            const std::size_t end = scanTagName(text, next);
            add(spans, offset, i, end - i, SyntaxKind::property);
            i = end;
        } else if (c == u'=' || c == u'/') {
            add(spans, offset, i, 1, SyntaxKind::punctuation);
            i = next;
        } else {
            // Characters that fit nothing in a tag are passed over without a span, which keeps the
            // loop moving.
            i = next;
        }
    }
    return {std::move(spans), n};
}

std::optional<std::pair<SyntaxSpans, std::size_t>> linkSpans(std::u16string_view line, std::size_t start,
                                                             std::size_t offset) {
    const std::size_t close = line.find(u']', start);
    // The size is checked before close + 1 is read, as the "]" may be the last character. The "("
    // must follow it directly.
    if (close == npos || close + 1 >= line.size() || line[close + 1] != u'(')
        return std::nullopt;
    const std::size_t paren = line.find(u')', close + 2);
    if (paren == npos)
        return std::nullopt;
    SyntaxSpans spans;
    spans.reserve(5);
    // For [a](b) the spans have lengths 1, 1, 2, 1 and 1, and the returned index is 6. An empty
    // text or target still yields its span, with length zero.
    add(spans, offset, start, 1, SyntaxKind::punctuation);
    add(spans, offset, start + 1, close - start - 1, SyntaxKind::function);
    add(spans, offset, close, 2, SyntaxKind::punctuation);
    add(spans, offset, close + 2, paren - close - 2, SyntaxKind::string);
    add(spans, offset, paren, 1, SyntaxKind::punctuation);
    return std::pair{std::move(spans), paren + 1};
}

// Comments and code are tried before links and emphasis, so marks inside them stay part of the one
// span.
SyntaxSpans inlineMarkdownSpans(std::u16string_view line, bool mdx, std::size_t offset) {
    SyntaxSpans spans;
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = line[i];
        if (c == u'<' && startsWith(line, i, u"<!--")) {
            const std::size_t close = line.find(u"-->", i);
            const std::size_t end = close == npos ? n : close + 3;
            add(spans, offset, i, end - i, SyntaxKind::comment);
            i = end;
            continue;
        }
        if (c == u'`') {
            const std::size_t close = line.find(u'`', i + 1);
            const std::size_t end = close == npos ? n : close + 1;
            add(spans, offset, i, end - i, SyntaxKind::string);
            i = end;
            continue;
        }
        if (c == u'[') {
            // When no link starts here, the "[" matches no later branch and is stepped over alone,
            // so the text after it is still scanned for code and emphasis.
            if (auto link = linkSpans(line, i, offset)) {
                spans.insert(spans.end(), link->first.begin(), link->first.end());
                i = link->second;
                continue;
            }
        }
        if (mdx && c == u'<' && isTagStart(line, i)) {
            auto [tag, end] = jsxTagSpans(line, i, offset);
            spans.insert(spans.end(), tag.begin(), tag.end());
            i = end;
            continue;
        }
        if (mdx && c == u'{') {
            i = braceExpressionSpans(line, i, offset, spans);
            continue;
        }
        // Marks are coloured one by one without pairing: "**b**" gives four spans, and a mark with
        // no partner is coloured too.
        if (c == u'*' || c == u'_') {
            add(spans, offset, i, 1, SyntaxKind::punctuation);
            ++i;
            continue;
        }
        i = nextIndex(line, i);
    }
    return spans;
}

SyntaxSpans markdownSpans(std::u16string_view text, bool mdx) {
    SyntaxSpans spans;
    if (text.empty())
        return spans;
    // These four variables are the only state carried from line to line. The branches below are
    // tested in order, so a fence marker inside frontmatter is still frontmatter, and a "#" inside
    // a fence is never a heading.
    bool firstLine = true;
    bool inFrontmatter = false;
    bool inFence = false;
    SourceCodeLanguage fence = SourceCodeLanguage::plainText;
    std::size_t lineStart = 0;
    for (;;) {
        std::size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == npos)
            lineEnd = text.size();
        const Text line = text.substr(lineStart, lineEnd - lineStart);
        const Text trimmed = trimBlanks(line);
        if (firstLine && trimmed == u"---") {
            add(spans, lineStart, 0, line.size(), SyntaxKind::comment);
            inFrontmatter = true;
        } else if (inFrontmatter) {
            add(spans, lineStart, 0, line.size(), SyntaxKind::comment);
            if (trimmed == u"---")
                inFrontmatter = false;
        } else if (trimmed.starts_with(u"```") || trimmed.starts_with(u"~~~")) {
            add(spans, lineStart, 0, line.size(), SyntaxKind::comment);
            // An opening line chooses the language for the lines that follow; a closing line
            // resets it.
            fence = inFence ? SourceCodeLanguage::plainText : fenceLanguage(trimmed);
            inFence = !inFence;
        } else if (inFence) {
            if (isScriptLanguage(fence)) {
                // The scanner gets one line at a time, with the line's start as its offset.
                SyntaxSpans code = scriptSpans(line, allowsJsx(fence), lineStart);
                spans.insert(spans.end(), code.begin(), code.end());
            } else {
                add(spans, lineStart, 0, line.size(), SyntaxKind::string);
            }
        } else if (isHeading(line)) {
            // isHeading has found a "#" after blanks only, so the search cannot fail. The indent
            // is left out: "  ## A" gives location 2 and length 4.
            const std::size_t hash = line.find(u'#');
            add(spans, lineStart, hash, line.size() - hash, SyntaxKind::heading);
        } else {
            std::size_t first = 0;
            while (first < line.size() && isWhitespace(line[first]))
                ++first;
            if (first < line.size()) {
                const char16_t c = line[first];
                // The end of the line is tested first, so a bare "-" is a marker and nothing past
                // the line is read. The blank keeps "-5" and "*word*" from counting as list items,
                // while ">" needs none.
                const bool followedByBlank = first + 1 == line.size() || isWhitespace(line[first + 1]);
                if (c == u'>' || ((c == u'-' || c == u'*' || c == u'+') && followedByBlank))
                    add(spans, lineStart, first, 1, SyntaxKind::punctuation);
            }
            SyntaxSpans inline_ = inlineMarkdownSpans(line, mdx, lineStart);
            spans.insert(spans.end(), inline_.begin(), inline_.end());
        }
        firstLine = false;
        if (lineEnd >= text.size())
            break;
        // After a final line feed this equals text.size(), which find and substr accept. One empty
        // last line is then handled before the loop ends.
        lineStart = lineEnd + 1;
    }
    return spans;
}

SyntaxSpans syntaxSpans(std::u16string_view text, SourceCodeLanguage language) {
    // Here the piece is the whole text, so its offset is zero.
    if (isScriptLanguage(language))
        return scriptSpans(text, allowsJsx(language), 0);
    if (language == SourceCodeLanguage::markdown || language == SourceCodeLanguage::mdx)
        return markdownSpans(text, language == SourceCodeLanguage::mdx);
    return {};
}

} // namespace Quenlark
