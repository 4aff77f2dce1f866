/*
 * Builds literals for filter texts, turning away NUL before anything else; integerOrQuoted falls
 * back on quoted for whatever is not a plain integer.
 */
#include "bridge/SqlLiteral.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"

namespace Quenlark {

namespace SqlLiteral {

std::optional<std::string> quoted(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string out = "'";
    for (char c : text) {
        // Doubling keeps the quote inside the literal: it's becomes 'it''s'.
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::optional<std::string> integerOrQuoted(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    // " 42 " gives 42, " a1 " gives 'a1', and blank text gives ''.
    if (!trimmed.empty() && decimalIntegerText(trimmed))
        return std::string(trimmed);
    return quoted(trimmed);
}

} // namespace SqlLiteral

} // namespace Quenlark
