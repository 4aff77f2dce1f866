#pragma once
// The output normalisers of the command table's rows: each turns a tool's
// standard output (bytes that are not UTF-8 repaired, then trimmed) into the
// JSON reply the typed methods decode. Pure.

#include "gateway/QuenlarkError.h"

#include <expected>
#include <string>
#include <string_view>

namespace Quenlark {

// Output that is text: one JSON string.
std::expected<std::string, QuenlarkError> plainTextReply(std::string_view output);

// Output that is JSON, re-written compactly; output that is not JSON as one
// JSON string; empty output as "{}".
std::expected<std::string, QuenlarkError> jsonReply(std::string_view output);

// The output of "quenlark up --detach": a run record (see parseRunLaunchOutput).
std::expected<std::string, QuenlarkError> runLaunchReply(std::string_view output);

// The reply for the trimmed output of "quenlark up --detach": a bare or
// JSON-string id as a queued run record, an object naming its run id (or whose
// "data" does) unchanged; anything else is an error.
std::expected<std::string, QuenlarkError> parseRunLaunchOutput(const std::string &trimmedOutput);

// {"runId": id, "status": "queued"} for a non-blank id.
std::expected<std::string, QuenlarkError> runLaunchRecord(std::string_view id);

} // namespace Quenlark
