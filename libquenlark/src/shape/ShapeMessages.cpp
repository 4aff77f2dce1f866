#include "shape/ShapeMessages.h"

#include "base/Utf8.h"
#include "base/Warning.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>

namespace quenlark::shape {

namespace {

// Writes a row's compact text over the body's own bytes, behind the read
// position: whitespace is dropped and no token's compact form is longer than
// its source, so the writer never overtakes the reader (a token is written
// once all of it was read).
struct InPlaceText {
    char *at;
    void put(char c) { *at++ = c; }
    void append(std::string_view text) {
        std::memmove(at, text.data(), text.size()); // may overlap the token's own source
        at += text.size();
    }
};

// A message of a kind this client does not know is skipped: one warning line
// per kind for the life of the process, not one per response.
void noteSkipped(const std::string &kind) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    {
        std::lock_guard lock(mutex);
        if (!seen.insert(kind).second)
            return;
    }
    core::writeWarningLine("warning: shape message " + kind + " not understood; skipped (and any more of its kind)");
}

constexpr uint64_t wordOnes = 0x0101010101010101ULL, wordTops = 0x8080808080808080ULL;
// Whether any byte of `v` is zero (its top bit set in the result, exact for the word as a whole).
constexpr uint64_t hasZeroByte(uint64_t v) { return (v - wordOnes) & ~v & wordTops; }

// Whether any of the eight bytes of `word` is a quote, a backslash or a
// control character (below 0x20), by the usual word-wide test for a byte below
// a bound (zero after an XOR for the two characters), which is exact for the
// word as a whole.
bool endsPlainRun(uint64_t word) {
    const uint64_t below20 = (word - 0x20 * wordOnes) & ~word & wordTops;
    return (hasZeroByte(word ^ ('"' * wordOnes)) | hasZeroByte(word ^ ('\\' * wordOnes)) | below20) != 0;
}

// Whether any of the eight bytes of `word` is a quote or a backslash (the
// bytes that can end a string for the scan of arriving elements).
bool holdsQuoteOrBackslash(uint64_t word) {
    return (hasZeroByte(word ^ ('"' * wordOnes)) | hasZeroByte(word ^ ('\\' * wordOnes))) != 0;
}

// Writes `text` as a JSON string, escaping only what JSON requires. Each byte
// comes from a source form at least as long: a raw byte stays one byte, and an
// escape (two or six bytes, twelve for a surrogate pair) is written again as
// an escape of at most six bytes or as its UTF-8 form.
void writeString(InPlaceText &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.put('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.put(hex[c >> 4]);
                out.put(hex[c & 0xF]);
            } else {
                out.put(static_cast<char>(c));
            }
        }
    }
    out.put('"');
}

void appendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One pass over a body (RFC 8259), collecting messages without building a
// document. Row values are written back as compact JSON over their own input:
// strings without escapes and numbers are copied as they stand;
// escaped strings are decoded and written again escaping only what JSON
// requires; "-0" becomes "0" (an integer zero). Semantic errors are recorded
// (the first in element order wins) while the pass goes on, so that a syntax
// error anywhere in the body is reported as the body's error. Nesting is
// walked with an explicit stack, so depth costs memory, never the call stack.
//
// The pass may be taken in steps: it stops at an end given between two
// elements of the root array and goes on from there with a later end.
class BodyParser {
public:
    explicit BodyParser(char *data) : m_data(data), m_p(data), m_end(data) {}

    std::vector<ShapeMessage> messages;
    std::optional<ShapeError> semanticError;

    // Parses on to `end`, an offset from where the text began (or from where
    // it was moved to). Unless `final`, `end` lies just after a ',' between two
    // elements of the root array, where the pass stops until it is called
    // again. False on a syntax error (with `final`: also on an unfinished body).
    bool parseTo(size_t end, bool final) {
        m_end = m_data + end;
        for (;;) {
            switch (m_stage) {
            case Stage::Start:
                // A byte order mark at the very start is skipped.
                if (m_end - m_p >= 3 && static_cast<unsigned char>(m_p[0]) == 0xEF &&
                    static_cast<unsigned char>(m_p[1]) == 0xBB && static_cast<unsigned char>(m_p[2]) == 0xBF)
                    m_p += 3;
                skipSpace();
                if (m_p == m_end)
                    return false;
                if (*m_p == '[') {
                    ++m_p;
                    m_stage = Stage::FirstElement;
                    break;
                }
                semantic(ShapeError::JsonMalformed); // the root is not an array
                if (!value(nullptr))
                    return false;
                m_stage = Stage::AfterRoot;
                break;
            case Stage::FirstElement:
            case Stage::NextElement:
                skipSpace();
                if (m_p == m_end)
                    return !final;
                if (m_stage == Stage::FirstElement && *m_p == ']') {
                    ++m_p;
                    m_stage = Stage::AfterRoot;
                    break;
                }
                if (*m_p == '{') {
                    if (!element())
                        return false;
                } else {
                    semantic(ShapeError::JsonMalformed); // an element is not an object
                    if (!value(nullptr))
                        return false;
                }
                m_stage = Stage::AfterElement;
                break;
            case Stage::AfterElement:
                skipSpace();
                if (m_p == m_end)
                    return !final;
                if (*m_p == ']') {
                    ++m_p;
                    m_stage = Stage::AfterRoot;
                    break;
                }
                if (*m_p++ != ',')
                    return false;
                m_stage = Stage::NextElement;
                break;
            case Stage::AfterRoot: skipSpace(); return m_p == m_end; // nothing but space may follow the root
            }
        }
    }

    // Where the pass stands, from where the text began.
    size_t position() const { return static_cast<size_t>(m_p - m_data); }
    // The rest of the text is at `data` now (a repaired copy): the pass goes on there.
    void moveTo(char *data) {
        m_data = data;
        m_p = m_end = data;
    }

private:
    // Where the pass stands in the body's grammar.
    enum class Stage { Start, FirstElement, NextElement, AfterElement, AfterRoot };

    enum class Kind { Null, String, Container, Other };

    void semantic(ShapeError error) {
        if (!semanticError)
            semanticError = error;
    }

    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool consume(char c) {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // Reads a string at m_p (after optional space). `decoded` receives its
    // text, `json` (when set) its compact JSON form.
    bool string(std::string *decoded, InPlaceText *json) {
        skipSpace();
        if (m_p == m_end || *m_p != '"')
            return false;
        const char *start = ++m_p;
        // Eight bytes at a time while none ends the plain run, then byte by byte.
        while (m_end - m_p >= 8) {
            uint64_t word;
            std::memcpy(&word, m_p, 8);
            if (endsPlainRun(word))
                break;
            m_p += 8;
        }
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++m_p;
        }
        if (m_p == m_end || static_cast<unsigned char>(*m_p) < 0x20)
            return false;
        if (*m_p == '"') {
            // No escapes: the text is its own compact form.
            const std::string_view text(start, static_cast<size_t>(m_p - start));
            ++m_p;
            if (decoded)
                decoded->assign(text);
            if (json) {
                json->put('"');
                json->append(text);
                json->put('"');
            }
            return true;
        }
        std::string &text = decoded ? *decoded : m_scratch;
        text.assign(start, static_cast<size_t>(m_p - start));
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                if (json)
                    writeString(*json, text);
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                text += static_cast<char>(c);
                ++m_p;
                continue;
            }
            if (++m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                uint32_t code;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    // A high surrogate must be followed by an escaped low one.
                    uint32_t low;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                appendUtf8(text, code);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    bool hex4(uint32_t &code) {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(InPlaceText *json) {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else if (digit(*m_p)) {
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        } else {
            return false;
        }
        bool integer = true;
        if (m_p != m_end && *m_p == '.') {
            integer = false;
            ++m_p;
            if (m_p == m_end || !digit(*m_p))
                return false;
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integer = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !digit(*m_p))
                return false;
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        }
        const std::string_view text(start, static_cast<size_t>(m_p - start));
        // A number beyond the range of a double is refused (integers within
        // 64 bits are kept exactly; only longer ones can overflow).
        if ((!integer || text.size() > 300) && overflows(text))
            return false;
        if (json) {
            // An integer is written as its value: negative zero is zero.
            if (integer && text == "-0")
                json->put('0');
            else
                json->append(text);
        }
        return true;
    }

    // Whether a valid number token's magnitude is beyond the largest double.
    static bool overflows(std::string_view text) {
        double value;
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc::result_out_of_range)
            return false;
        // Out of range either way: too large, or too small (which reads as zero). The power of
        // ten of the first significant digit tells which.
        size_t i = text[0] == '-' ? 1 : 0;
        const bool integerPart = text[i] != '0';
        int64_t integerDigits = 0, fractionZeros = 0, exponent = 0;
        for (; i < text.size() && digit(text[i]); ++i)
            ++integerDigits;
        if (i < text.size() && text[i] == '.') {
            ++i;
            for (; !integerPart && i < text.size() && text[i] == '0'; ++i)
                ++fractionZeros;
            while (i < text.size() && digit(text[i]))
                ++i;
        }
        if (i < text.size()) { // the exponent
            ++i;
            bool negative = false;
            if (text[i] == '+' || text[i] == '-')
                negative = text[i++] == '-';
            for (; i < text.size(); ++i)
                exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
            if (negative)
                exponent = -exponent;
        }
        const int64_t place = integerPart ? integerDigits - 1 : -(fractionZeros + 1);
        return place + exponent > 0;
    }

    bool literal(std::string_view word, InPlaceText *json) {
        if (static_cast<size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        if (json)
            json->append(word);
        return true;
    }

    // Reads one scalar at m_p (space skipped): its kind, and its compact form into `json` when set.
    bool scalar(InPlaceText *json, Kind &kind, std::string *decoded = nullptr) {
        switch (*m_p) {
        case '"': kind = Kind::String; return string(decoded, json);
        case 't': kind = Kind::Other; return literal("true", json);
        case 'f': kind = Kind::Other; return literal("false", json);
        case 'n': kind = Kind::Null; return literal("null", json);
        default: kind = Kind::Other; return number(json);
        }
    }

    // Reads any value, writing its compact form into `json` when set.
    bool value(InPlaceText *json, Kind *kindOut = nullptr, std::string *decoded = nullptr) {
        skipSpace();
        if (m_p == m_end)
            return false;
        if (*m_p != '{' && *m_p != '[') {
            Kind kind;
            if (!scalar(json, kind, decoded))
                return false;
            if (kindOut)
                *kindOut = kind;
            return true;
        }
        if (kindOut)
            *kindOut = Kind::Container;
        // Containers: the stack holds the closing bracket of each open one.
        m_stack.clear();
        bool expectValue = true; // after '[', ',' in an array, or ':' in an object
        for (;;) {
            skipSpace();
            if (m_p == m_end)
                return false;
            if (expectValue) {
                const char c = *m_p;
                if (c == '{' || c == '[') {
                    ++m_p;
                    if (json)
                        json->put(c);
                    m_stack.push_back(c == '{' ? '}' : ']');
                    skipSpace();
                    if (m_p == m_end)
                        return false;
                    if (*m_p == m_stack.back()) {
                        // Empty container.
                        if (json)
                            json->put(*m_p);
                        ++m_p;
                        m_stack.pop_back();
                        if (m_stack.empty())
                            return true;
                        expectValue = false;
                        continue;
                    }
                    if (c == '{') {
                        if (!memberName(json))
                            return false;
                    }
                    continue; // expectValue stays true
                }
                Kind kind;
                if (!scalar(json, kind))
                    return false;
                expectValue = false;
                continue;
            }
            // After a value: ',' or the closing bracket.
            const char c = *m_p++;
            if (c == m_stack.back()) {
                if (json)
                    json->put(c);
                m_stack.pop_back();
                if (m_stack.empty())
                    return true;
                continue;
            }
            if (c != ',')
                return false;
            if (json)
                json->put(',');
            if (m_stack.back() == '}' && !memberName(json))
                return false;
            expectValue = true;
        }
    }

    // A member's name and its ':' inside a container being walked.
    bool memberName(InPlaceText *json) {
        if (!string(nullptr, json))
            return false;
        if (!consume(':'))
            return false;
        if (json)
            json->put(':');
        return true;
    }

    // Walks the members of an object at m_p ('{' next): `onMember` is called
    // with each decoded name, m_p at its value, and must read that value.
    template <typename OnMember> bool object(OnMember onMember) {
        ++m_p; // '{'
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!string(&m_name, nullptr) || !consume(':'))
                return false;
            skipSpace();
            if (m_p == m_end || !onMember(m_name))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            const char c = *m_p++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    struct Element {
        bool headersSeen = false, headersBad = false;
        bool hasOperation = false, operationString = false;
        bool hasControl = false, controlString = false;
        bool hasEvent = false; // "event" (e.g. move-out), a message that is no row and no control
        std::string operation, control, event;
        bool keyBad = false;
        ShapeMessage message;
    };

    bool element() {
        Element e;
        const bool ok = object([&](const std::string &name) {
            if (name == "headers") {
                e.headersSeen = true;
                if (*m_p != '{') {
                    e.headersBad = true;
                    return value(nullptr);
                }
                e.headersBad = false;
                return object([&](const std::string &header) {
                    const bool operation = header == "operation";
                    if (header == "event") {
                        Kind kind;
                        if (!value(nullptr, &kind, &e.event))
                            return false;
                        e.hasEvent = true;
                        if (kind != Kind::String)
                            e.event.clear();
                        return true;
                    }
                    if (!operation && header != "control")
                        return value(nullptr);
                    Kind kind;
                    std::string text;
                    if (!value(nullptr, &kind, &text))
                        return false;
                    (operation ? e.hasOperation : e.hasControl) = true;
                    (operation ? e.operationString : e.controlString) = kind == Kind::String;
                    if (kind == Kind::String)
                        (operation ? e.operation : e.control) = std::move(text);
                    return true;
                });
            }
            if (name == "key") {
                if (*m_p == '"') {
                    // Decoded over its own text, which is never shorter.
                    char *start = m_data + (m_p - m_data) + 1;
                    if (!string(&m_scratch, nullptr))
                        return false;
                    std::memmove(start, m_scratch.data(), m_scratch.size());
                    e.message.key = std::string_view(start, m_scratch.size());
                    e.message.hasKey = true;
                    return true;
                }
                Kind kind;
                if (!value(nullptr, &kind))
                    return false;
                if (kind == Kind::Null) {
                    e.message.key = {};
                    e.message.hasKey = false;
                } else {
                    e.keyBad = true;
                }
                return true;
            }
            if (name == "value") {
                Kind kind;
                char *start = m_data + (m_p - m_data);
                InPlaceText row{start};
                if (!value(&row, &kind))
                    return false;
                e.message.hasValue = kind != Kind::Null;
                e.message.rowText = kind == Kind::Null ? std::string_view()
                                                       : std::string_view(start, static_cast<size_t>(row.at - start));
                return true;
            }
            return value(nullptr); // other members are ignored
        });
        if (!ok)
            return false;
        finishElement(e);
        return true;
    }

    void finishElement(Element &e) {
        if (!e.headersSeen || e.headersBad)
            return semantic(ShapeError::JsonMalformed);
        ShapeMessage &message = e.message;
        // Kinds this client does not know are skipped, the rest applied, as the
        // protocol asks of its clients (it adds kinds over time).
        if (e.hasOperation) {
            if (!e.operationString)
                return semantic(ShapeError::JsonMalformed);
            if (e.operation == "insert")
                message.kind = ShapeMessageKind::Insert;
            else if (e.operation == "update")
                message.kind = ShapeMessageKind::Update;
            else if (e.operation == "delete")
                message.kind = ShapeMessageKind::Delete;
            else
                return noteSkipped("operation \"" + e.operation + "\"");
        } else if (e.hasControl) {
            if (!e.controlString)
                return semantic(ShapeError::JsonMalformed);
            if (e.control == "up-to-date")
                message.kind = ShapeMessageKind::UpToDate;
            else if (e.control == "must-refetch")
                message.kind = ShapeMessageKind::MustRefetch;
            else if (e.control == "snapshot-end")
                message.kind = ShapeMessageKind::SnapshotEnd;
            else
                return noteSkipped("control \"" + e.control + "\"");
        } else if (e.hasEvent) {
            return noteSkipped("event \"" + e.event + "\"");
        } else {
            return semantic(ShapeError::JsonMalformed);
        }
        if (e.keyBad)
            return semantic(ShapeError::JsonMalformed);
        if (!semanticError)
            messages.push_back(std::move(message));
    }

    char *m_data; // the body, rewritten in place behind m_p
    const char *m_p;
    const char *m_end;
    Stage m_stage = Stage::Start;
    std::string m_name;    // the member name being handled
    std::string m_scratch; // decoded text nobody keeps, or a key's before it is written back
    std::vector<char> m_stack;
};

} // namespace

namespace {

// The result of a pass that has reached the end of the body (`parsed`: whether the syntax held).
std::expected<std::vector<ShapeMessage>, ShapeError> resultOf(BodyParser &parser, bool parsed) {
    if (!parsed)
        return std::unexpected(ShapeError::JsonMalformed);
    if (parser.semanticError)
        return std::unexpected(*parser.semanticError);
    return std::move(parser.messages);
}

std::expected<std::vector<ShapeMessage>, ShapeError> parseValidUtf8(char *data, size_t size) {
    BodyParser parser(data);
    const bool parsed = parser.parseTo(size, true);
    return resultOf(parser, parsed);
}

} // namespace

std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::string &body) {
    try {
        // Text with invalid UTF-8 (a row written by a client that does not
        // check) is repaired rather than refusing every row of the response.
        if (!core::isValidUtf8(body))
            body = core::repairedUtf8(body);
        return parseValidUtf8(body.data(), body.size());
    } catch (const std::bad_alloc &) {
        return std::unexpected(ShapeError::OutOfMemory);
    }
}

std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::span<char> body, std::string &repaired) {
    try {
        const std::string_view text(body.data(), body.size());
        if (core::isValidUtf8(text))
            return parseValidUtf8(body.data(), body.size());
        // The repair may lengthen the text, so it cannot be done in place.
        repaired = core::repairedUtf8(text);
        return parseValidUtf8(repaired.data(), repaired.size());
    } catch (const std::bad_alloc &) {
        return std::unexpected(ShapeError::OutOfMemory);
    }
}

// The state of a body parsed as it arrives: the scan for the ends of whole
// elements, ahead of the pass that parses them.
struct ShapeBodyParser::State {
    explicit State(char *data) : body(data), parser(data) {}

    char *body;
    BodyParser parser;
    size_t scanned = 0; // bytes looked at by the scan
    size_t cut = 0;     // just after the last ',' between elements of the root array seen
    size_t depth = 0;   // brackets open at `scanned`, the root's included
    bool inRoot = false, inString = false;
    bool scanOver = false;             // no more cuts: the root closed, is not an array, or the pass stopped
    std::optional<ShapeError> failure; // the pass met a syntax error or ran out of memory
};

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

} // namespace

ShapeBodyParser::ShapeBodyParser() = default;
ShapeBodyParser::~ShapeBodyParser() = default;

size_t ShapeBodyParser::parsedBytes() const { return m_state ? m_state->parser.position() : 0; }

void ShapeBodyParser::reserve(char *body, size_t messages) {
    try {
        if (!m_state)
            m_state = std::make_unique<State>(body);
        m_state->parser.messages.reserve(messages);
    } catch (const std::bad_alloc &) {
        // The messages grow as they are parsed instead.
    }
}

void ShapeBodyParser::advance(char *body, size_t arrived) {
    try {
        if (!m_state)
            m_state = std::make_unique<State>(body);
    } catch (const std::bad_alloc &) {
        return; // finish() parses the whole body, or reports that it cannot
    }
    State &s = *m_state;
    if (body != s.body)
        std::abort(); // one body per parser, which never moves
    if (s.scanOver || s.failure || arrived <= s.scanned)
        return;
    size_t i = s.scanned;
    if (!s.inRoot) {
        // What the pass skips before the root: a byte order mark at the very start, then space.
        if (i == 0) {
            static constexpr char bom[] = "\xEF\xBB\xBF";
            if (std::memcmp(body, bom, std::min<size_t>(arrived, 3)) == 0) {
                if (arrived < 3)
                    return;
                i = 3;
            }
        }
        while (i != arrived && isJsonSpace(body[i]))
            ++i;
        s.scanned = i;
        if (i == arrived)
            return;
        if (body[i] != '[') {
            s.scanOver = true; // not an array: parsed, and refused, once whole
            return;
        }
        s.inRoot = true;
        s.depth = 1;
        s.scanned = ++i;
    }
    // Strings (with their escapes) and brackets are all the scan follows: in
    // a body the pass accepts, a ',' outside strings with only the root open
    // is the end of a whole element.
    while (i != arrived) {
        if (s.inString) {
            while (arrived - i >= 8) {
                uint64_t word;
                std::memcpy(&word, body + i, 8);
                if (holdsQuoteOrBackslash(word))
                    break;
                i += 8;
            }
            while (i != arrived && body[i] != '"' && body[i] != '\\')
                ++i;
            if (i == arrived)
                break;
            if (body[i] == '\\') {
                if (arrived - i < 2)
                    break; // the escaped byte has not arrived: look at the backslash again then
                i += 2;
                continue;
            }
            s.inString = false;
            ++i;
            continue;
        }
        switch (body[i++]) {
        case '"': s.inString = true; break;
        case '{':
        case '[': ++s.depth; break;
        case '}':
        case ']':
            if (--s.depth == 0) {
                s.scanOver = true; // the root closed: the rest is parsed once whole
                i = arrived;
            }
            break;
        case ',':
            if (s.depth == 1)
                s.cut = i;
            break;
        default: break;
        }
    }
    s.scanned = i;
    const size_t from = s.parser.position();
    if (s.cut <= from)
        return;
    // The whole elements not parsed yet: valid UTF-8 (else the rest is
    // repaired once whole, as the whole-body parse repairs it), then parsed.
    try {
        if (!core::isValidUtf8(std::string_view(body + from, s.cut - from))) {
            s.scanOver = true;
            return;
        }
        if (!s.parser.parseTo(s.cut, false)) {
            s.failure = ShapeError::JsonMalformed;
            s.scanOver = true;
        }
    } catch (const std::bad_alloc &) {
        s.failure = ShapeError::OutOfMemory;
        s.scanOver = true;
    }
}

std::expected<std::vector<ShapeMessage>, ShapeError> ShapeBodyParser::finish(char *body, size_t size,
                                                                             std::string &repaired) {
    try {
        if (!m_state)
            m_state = std::make_unique<State>(body);
        State &s = *m_state;
        if (body != s.body || size < s.scanned)
            std::abort(); // one body per parser, which never moves, whole at the end
        if (s.failure)
            return std::unexpected(*s.failure);
        BodyParser &parser = s.parser;
        const size_t from = parser.position();
        const std::string_view rest(body + from, size - from);
        if (core::isValidUtf8(rest)) {
            const bool parsed = parser.parseTo(size, true);
            return resultOf(parser, parsed);
        }
        // As parseShapeMessages repairs a whole body; the part parsed before
        // ends after a ',', so no UTF-8 sequence spans the two.
        repaired = core::repairedUtf8(rest);
        parser.moveTo(repaired.data());
        const bool parsed = parser.parseTo(repaired.size(), true);
        return resultOf(parser, parsed);
    } catch (const std::bad_alloc &) {
        return std::unexpected(ShapeError::OutOfMemory);
    }
}

std::string_view shapeErrorName(ShapeError error) {
    switch (error) {
    case ShapeError::OutOfMemory: return "OutOfMemory";
    case ShapeError::JsonMalformed: return "JsonMalformed";
    case ShapeError::UnknownOperation: return "UnknownOperation";
    }
    return "JsonMalformed";
}

std::string primaryKeyOf(std::string_view key) {
    if (key.size() >= 2 && key.back() == '"') {
        // Find the opening quote of the last quoted segment, reading doubled quotes as one.
        size_t i = key.size() - 1;
        std::optional<size_t> open;
        while (i > 0) {
            --i;
            if (key[i] != '"')
                continue;
            if (i > 0 && key[i - 1] == '"') {
                --i; // a doubled quote inside the segment
                continue;
            }
            open = i;
            break;
        }
        if (open && (*open == 0 || key[*open - 1] == '/')) {
            std::string value;
            std::string_view inner = key.substr(*open + 1, key.size() - *open - 2);
            for (size_t j = 0; j < inner.size(); ++j) {
                value += inner[j];
                if (inner[j] == '"' && j + 1 < inner.size() && inner[j + 1] == '"')
                    ++j;
            }
            return value;
        }
    }
    const size_t slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

} // namespace quenlark::shape
