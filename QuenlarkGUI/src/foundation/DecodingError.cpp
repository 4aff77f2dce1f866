/*
 * Builds the errors a strict JSON read reports and turns them into readable text. A decoder
 * extends its coding path by one step as it goes deeper, hands the path to one of the factory
 * functions when a value fails, and description() later joins the kind, the path and the specific
 * text into one line.
 */
#include "foundation/DecodingError.h"

namespace Quenlark {

// Works on a copy, so the caller can extend the same parent path again for the next key or list
// item.
CodingPath appendingKey(const CodingPath &path, std::string_view key) {
    CodingPath result = path;
    result.push_back(CodingKey::key(key));
    return result;
}

CodingPath appendingIndex(const CodingPath &path, int position) {
    CodingPath result = path;
    result.push_back(CodingKey::index(position));
    return result;
}

DecodingError DecodingError::typeMismatch(CodingPath path, std::string_view expected, std::string_view found) {
    std::string text = "Expected to decode ";
    text += expected;
    text += " but found ";
    text += found;
    text += " instead.";
    return {Kind::typeMismatch, std::move(path), std::move(text)};
}

DecodingError DecodingError::valueNotFound(CodingPath path, std::string_view expected) {
    std::string text = "Expected ";
    text += expected;
    text += " value but found null instead.";
    return {Kind::valueNotFound, std::move(path), std::move(text)};
}

DecodingError DecodingError::keyNotFound(CodingPath path, std::string description) {
    // The default text reads the last step of `path`, so it is built before `path` is moved away
    // below. An empty path gives an empty name in the quotes, because back() needs at least one
    // element.
    if (description.empty()) {
        description = "No value associated with key \"";
        description += path.empty() ? std::string() : path.back().stringValue;
        description += "\".";
    }
    return {Kind::keyNotFound, std::move(path), std::move(description)};
}

DecodingError DecodingError::dataCorrupted(CodingPath path, std::string description) {
    return {Kind::dataCorrupted, std::move(path), std::move(description)};
}

std::string DecodingError::pathText() const {
    std::string text;
    // A list position is attached without a dot, a key gets one only when something precedes it:
    // index 0 followed by key "name" gives "[0].name".
    for (const CodingKey &key : m_codingPath) {
        if (key.intValue) {
            text += '[' + std::to_string(*key.intValue) + ']';
        } else {
            if (!text.empty())
                text += '.';
            text += key.stringValue;
        }
    }
    return text;
}

std::string DecodingError::description() const {
    std::string text;
    switch (m_kind) {
    case Kind::typeMismatch: text = "Type mismatch"; break;
    case Kind::valueNotFound: text = "Value not found"; break;
    case Kind::keyNotFound: text = "Key not found"; break;
    case Kind::dataCorrupted: text = "Data corrupted"; break;
    }
    const std::string path = pathText();
    // An error at the root has an empty path and leaves out the " at " part.
    if (!path.empty())
        text += " at " + path;
    text += ": " + m_debugDescription;
    return text;
}

} // namespace Quenlark
