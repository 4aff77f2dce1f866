/*
 * Formats core errors and turns the core's error record into an owned value.
 */
#include "bridge/QuenlarkRuntimeError.h"

#include <quenlark_core.h>

namespace Quenlark {

std::string QuenlarkRuntimeError::description() const {
    return "QuenlarkRuntimeError(code=" + std::to_string(code) + "): " + message;
}

QuenlarkRuntimeError QuenlarkRuntimeError::fromRecord(quenlark_core_error &record, const char *fallback) {
    QuenlarkRuntimeError error;
    error.code = record.code;
    // Copied before the record is freed; afterwards the record is zeroed, so it holds no dangling
    // message pointer.
    error.message = record.message ? std::string(record.message) : std::string(fallback);
    quenlark_core_error_free(record);
    record.code = 0;
    record.message = nullptr;
    return error;
}

} // namespace Quenlark
