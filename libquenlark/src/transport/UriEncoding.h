// Percent-encoding (RFC 3986 2.1): the unreserved characters A-Z a-z 0-9 - . _ ~
// stay as they are, every other byte becomes "%" and two upper-case hex digits.
// The same rule serves a query value and a single path segment.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::transport {

void appendPercentEncoded(std::string &out, std::string_view bytes);
std::string percentEncoded(std::string_view bytes);

} // namespace quenlark::transport
