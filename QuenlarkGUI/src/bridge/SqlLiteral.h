#pragma once
// Literals of the shape filters ("where" texts). Values only ever become the
// content of a quoted literal (quotes doubled) or a plain signed integer, so a
// value cannot change what a filter means; values holding NUL are refused.

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

namespace SqlLiteral {

// 'text' with every single quote doubled; absent when the text holds NUL.
std::optional<std::string> quoted(std::string_view text);
// The text trimmed of white space and line breaks, unquoted when it is a
// signed 64-bit decimal integer, else quoted; absent when it holds NUL.
std::optional<std::string> integerOrQuoted(std::string_view text);

} // namespace SqlLiteral

} // namespace Quenlark
