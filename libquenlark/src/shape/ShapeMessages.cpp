#include "shape/ShapeMessages.h"

#include "base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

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

// Whether any of the eight bytes of `word` is a quote, a backslash or a
// control character (below 0x20), by the usual word-wide test for a byte below
// a bound (zero after an XOR for the two characters), which is exact for the
// word as a whole.
bool endsPlainRun(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL, tops = 0x8080808080808080ULL;
    auto hasZero = [&](uint64_t v) { return (v - ones) & ~v & tops; };
    const uint64_t below20 = (word - 0x20 * ones) & ~word & tops;
    return (hasZero(word ^ ('"' * ones)) | hasZero(word ^ ('\\' * ones)) | below20) != 0;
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
class BodyParser {
public:
    BodyParser(char *data, size_t size) : m_data(data), m_p(data), m_end(data + size) {}

    std::vector<ShapeMessage> messages;
    std::optional<ShapeError> semanticError;

    // False on a syntax error.
    bool parse() {
        // A byte order mark at the very start is skipped.
        if (m_end - m_p >= 3 && static_cast<unsigned char>(m_p[0]) == 0xEF &&
            static_cast<unsigned char>(m_p[1]) == 0xBB && static_cast<unsigned char>(m_p[2]) == 0xBF)
            m_p += 3;
        skipSpace();
        if (m_p == m_end)
            return false;
        if (*m_p == '[') {
            if (!parseRoot())
                return false;
        } else {
            semantic(ShapeError::JsonMalformed); // the root is not an array
            if (!value(nullptr))
                return false;
        }
        skipSpace();
        return m_p == m_end;
    }

private:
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

    bool parseRoot() {
        ++m_p; // '['
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == '{') {
                if (!element())
                    return false;
            } else {
                semantic(ShapeError::JsonMalformed); // an element is not an object
                if (!value(nullptr))
                    return false;
            }
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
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
        std::string operation, control;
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
                Kind kind;
                std::string text;
                if (!value(nullptr, &kind, &text))
                    return false;
                if (kind == Kind::String) {
                    e.message.key = std::move(text);
                    e.message.hasKey = true;
                } else if (kind == Kind::Null) {
                    e.message.key.clear();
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
                return semantic(ShapeError::UnknownOperation);
        } else {
            if (!e.hasControl || !e.controlString)
                return semantic(ShapeError::JsonMalformed);
            if (e.control == "up-to-date")
                message.kind = ShapeMessageKind::UpToDate;
            else if (e.control == "must-refetch")
                message.kind = ShapeMessageKind::MustRefetch;
            else if (e.control == "snapshot-end")
                message.kind = ShapeMessageKind::SnapshotEnd;
            else
                return semantic(ShapeError::UnknownOperation);
        }
        if (e.keyBad)
            return semantic(ShapeError::JsonMalformed);
        if (!semanticError)
            messages.push_back(std::move(message));
    }

    char *m_data; // the body, rewritten in place behind m_p
    const char *m_p;
    const char *m_end;
    std::string m_name;    // the member name being handled
    std::string m_scratch; // decoded text nobody keeps
    std::vector<char> m_stack;
};

} // namespace

namespace {

std::expected<std::vector<ShapeMessage>, ShapeError> parseValidUtf8(char *data, size_t size) {
    BodyParser parser(data, size);
    if (!parser.parse())
        return std::unexpected(ShapeError::JsonMalformed);
    if (parser.semanticError)
        return std::unexpected(*parser.semanticError);
    return std::move(parser.messages);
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
