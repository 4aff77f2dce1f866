#include "shape/ShapeMessages.h"

#include "base/Utf8.h"

#include <nlohmann/json.hpp>

#include <new>
#include <optional>

namespace quenlark::shape {

namespace {

// Appends `text` as a JSON string, escaping only what JSON requires.
void writeString(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Walks the body once, collecting messages. Semantic errors are recorded
// (the first in element order wins) while the walk goes on, so that a syntax
// error anywhere in the body is reported as the body's error.
class MessageCollector final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<ShapeMessage> messages;
    std::optional<ShapeError> semanticError;
    bool syntaxError = false;

    bool null() override {
        return scalar([](std::string &out) { out += "null"; }, Scalar::Null);
    }
    bool boolean(bool value) override {
        return scalar([value](std::string &out) { out += value ? "true" : "false"; }, Scalar::Other);
    }
    bool number_integer(number_integer_t value) override {
        return scalar([value](std::string &out) { out += std::to_string(value); }, Scalar::Other);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar([value](std::string &out) { out += std::to_string(value); }, Scalar::Other);
    }
    bool number_float(number_float_t, const string_t &text) override {
        // The token as received: integers beyond 64 bits keep their digits.
        return scalar([&text](std::string &out) { out += text; }, Scalar::Other);
    }
    bool string(string_t &value) override {
        m_lastString = &value;
        return scalar([&value](std::string &out) { writeString(out, value); }, Scalar::String);
    }
    bool binary(binary_t &) override { return fail(); }

    bool start_object(std::size_t) override { return open('{'); }
    bool start_array(std::size_t) override { return open('['); }
    bool end_object() override { return close('}'); }
    bool end_array() override { return close(']'); }

    bool key(string_t &name) override {
        if (m_capturing) {
            if (m_needComma)
                m_capture += ',';
            writeString(m_capture, name);
            m_capture += ':';
            m_needComma = false;
            return true;
        }
        if (m_skipDepth)
            return true;
        if (m_depth == 2)
            m_member = name;
        else if (m_depth == 3 && m_inHeaders)
            m_headerMember = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        syntaxError = true;
        return false;
    }

private:
    enum class Scalar { Null, String, Other };

    struct Element {
        bool headersSeen = false, headersBad = false;
        bool hasOperation = false, operationString = false;
        bool hasControl = false, controlString = false;
        std::string operation, control;
        bool keyBad = false;
        ShapeMessage message;
    };

    bool fail() {
        syntaxError = true; // binary values cannot occur in JSON text
        return false;
    }

    void semantic(ShapeError error) {
        if (!semanticError)
            semanticError = error;
    }

    template <typename Writer> bool scalar(Writer write, Scalar type) {
        if (m_capturing) {
            if (m_needComma)
                m_capture += ',';
            write(m_capture);
            m_needComma = true;
            return true;
        }
        if (m_skipDepth)
            return true;
        switch (m_depth) {
        case 0:
            semantic(ShapeError::JsonMalformed); // the root is not an array
            return true;
        case 1:
            semantic(ShapeError::JsonMalformed); // an element is not an object
            return true;
        case 2:
            if (m_member == "headers") {
                m_element.headersSeen = true;
                m_element.headersBad = true;
            } else if (m_member == "key") {
                if (type == Scalar::String) {
                    m_element.message.key = *m_lastString;
                    m_element.message.hasKey = true;
                } else if (type == Scalar::Null) {
                    m_element.message.key.clear();
                    m_element.message.hasKey = false;
                } else {
                    m_element.keyBad = true;
                }
            } else if (m_member == "value") {
                m_element.message.rowText.clear();
                m_element.message.hasValue = type != Scalar::Null;
                if (type != Scalar::Null)
                    write(m_element.message.rowText);
            }
            return true;
        case 3:
            if (m_inHeaders) {
                if (m_headerMember == "operation") {
                    m_element.hasOperation = true;
                    m_element.operationString = type == Scalar::String;
                    if (type == Scalar::String)
                        m_element.operation = *m_lastString;
                } else if (m_headerMember == "control") {
                    m_element.hasControl = true;
                    m_element.controlString = type == Scalar::String;
                    if (type == Scalar::String)
                        m_element.control = *m_lastString;
                }
            }
            return true;
        default: return true;
        }
    }

    bool open(char bracket) {
        if (m_capturing) {
            if (m_needComma)
                m_capture += ',';
            m_capture += bracket;
            m_needComma = false;
            ++m_captureDepth;
            return true;
        }
        if (m_skipDepth) {
            ++m_skipDepth;
            return true;
        }
        switch (m_depth) {
        case 0:
            if (bracket != '[')
                semantic(ShapeError::JsonMalformed);
            ++m_depth;
            if (bracket != '[')
                m_skipDepth = 1; // nothing inside a non-array root counts
            return true;
        case 1:
            if (bracket != '{') {
                semantic(ShapeError::JsonMalformed);
                m_skipDepth = 1;
                return true;
            }
            m_element = Element{};
            m_member.clear();
            ++m_depth;
            return true;
        case 2:
            if (m_member == "headers") {
                m_element.headersSeen = true;
                m_element.headersBad = bracket != '{';
                if (bracket != '{') {
                    m_skipDepth = 1;
                    return true;
                }
                m_inHeaders = true;
                m_headerMember.clear();
                ++m_depth;
                return true;
            }
            if (m_member == "value") {
                m_capturing = true;
                m_capture.clear();
                m_capture += bracket;
                m_captureDepth = 1;
                m_needComma = false;
                return true;
            }
            if (m_member == "key")
                m_element.keyBad = true;
            m_skipDepth = 1; // other members are ignored
            return true;
        default:
            if (m_depth == 3 && m_inHeaders) {
                if (m_headerMember == "operation") {
                    m_element.hasOperation = true;
                    m_element.operationString = false;
                } else if (m_headerMember == "control") {
                    m_element.hasControl = true;
                    m_element.controlString = false;
                }
            }
            m_skipDepth = 1;
            return true;
        }
    }

    bool close(char bracket) {
        if (m_capturing) {
            m_capture += bracket;
            m_needComma = true;
            if (--m_captureDepth == 0) {
                m_capturing = false;
                m_element.message.rowText = std::move(m_capture);
                m_element.message.hasValue = true;
                m_capture.clear();
            }
            return true;
        }
        if (m_skipDepth) {
            --m_skipDepth;
            return true;
        }
        if (m_depth == 3 && m_inHeaders) {
            m_inHeaders = false;
            --m_depth;
            return true;
        }
        if (m_depth == 2) {
            finishElement();
            --m_depth;
            return true;
        }
        --m_depth;
        return true;
    }

    void finishElement() {
        Element &e = m_element;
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

    int m_depth = 0;        // 0 outside the root, 1 in the root array, 2 in an element, 3 in its headers
    size_t m_skipDepth = 0; // > 0 while inside a value that is ignored
    bool m_inHeaders = false;
    std::string m_member, m_headerMember;
    string_t *m_lastString = nullptr;
    Element m_element;
    bool m_capturing = false; // writing an element's "value" back
    size_t m_captureDepth = 0;
    bool m_needComma = false;
    std::string m_capture;
};

} // namespace

std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::string_view body) {
    try {
        // Text with invalid UTF-8 (a row written by a client that does not
        // check) is repaired rather than refusing every row of the response.
        std::string repaired;
        if (!core::isValidUtf8(body)) {
            repaired = core::repairedUtf8(body);
            body = repaired;
        }
        MessageCollector collector;
        const bool parsed = nlohmann::json::sax_parse(body, &collector, nlohmann::json::input_format_t::json, true);
        if (!parsed || collector.syntaxError)
            return std::unexpected(ShapeError::JsonMalformed);
        if (collector.semanticError)
            return std::unexpected(*collector.semanticError);
        return std::move(collector.messages);
    } catch (const std::bad_alloc &) {
        return std::unexpected(ShapeError::OutOfMemory);
    } catch (const nlohmann::json::exception &) {
        return std::unexpected(ShapeError::JsonMalformed);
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
