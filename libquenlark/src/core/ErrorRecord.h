// Building what crosses the C boundary: error records and result buffers.
// Both are allocated from the C heap and released by the receiver through
// quenlark_core_error_free / quenlark_core_buffer_free.
#pragma once

#include "base/CoreError.h"
#include "quenlark_core.h"

#include <optional>
#include <string_view>

namespace quenlark::core {

// {code, copy of text}; when the copy fails the message is null and the
// failure is reported ("errorMessage.dupZ").
quenlark_core_error errorRecord(int32_t code, std::string_view text);
// Code 1 with "<label>: error.<Name>" (the bare label if that exceeds 255 bytes).
quenlark_core_error labelledError(std::string_view label, CoreError error);
inline quenlark_core_error okRecord() { return {QUENLARK_CORE_OK, nullptr}; }
// Writes the record through `out` when it is not null (else releases it).
void storeError(quenlark_core_error *out, quenlark_core_error record);

// A NUL-terminated C-heap copy of `text`, or none when the copy fails (the
// failure has then been reported as "stringDup").
std::optional<quenlark_core_buffer> copyToBuffer(std::string_view text);

// Warning line "warning(quenlark_core_ffi): <step> failed: <Name>" plus an
// observability error event of level 3, subsystem "quenlark".
void reportCopyFailure(std::string_view step, CoreError error);

// Makes the next `count` C-heap copies fail as if memory were exhausted, so
// tests can reach the copy-failure paths. Process-wide.
void failNextCopiesForTesting(int count);

} // namespace quenlark::core
