// Standard base64 (RFC 4648 section 4: "+" and "/", "=" padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlark::session {

std::string base64Encode(std::string_view bytes);
// nullopt when the text is not padded standard base64.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace quenlark::session
