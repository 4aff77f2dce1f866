#pragma once
// QuenlarkRuntimeError: the error of every call into the core library. Holds the
// core's 32-bit code and message, or the operation's fixed text when the core
// gave none; code -1 is our own "core closed".

#include <cstdint>
#include <string>

struct quenlark_core_error;

namespace Quenlark {

struct QuenlarkRuntimeError {
    std::int32_t code = 0;
    std::string message;

    // "QuenlarkRuntimeError(code=<code>): <message>"
    std::string description() const;

    // Takes the record's message (else `fallback`) and code, and frees the
    // record's message with quenlark_core_error_free.
    static QuenlarkRuntimeError fromRecord(quenlark_core_error &record, const char *fallback);

    friend bool operator==(const QuenlarkRuntimeError &, const QuenlarkRuntimeError &) = default;
};

} // namespace Quenlark
