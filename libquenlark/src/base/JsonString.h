// JSON string encoding of raw bytes, shared by event texts, the observability
// drain and the metrics snapshot.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::core {

// Appends `bytes` as a quoted JSON string. Control bytes are escaped; every
// other byte (0x7F and all bytes from 0x80) is copied unchanged, so terminal
// output and response bodies pass through without UTF-8 validation.
void appendJsonString(std::string &out, std::string_view bytes);

} // namespace quenlark::core
