/*
 * Allocates the error messages and text buffers handed to C callers and provides the functions
 * that free them. Texts are copied by dupZ with malloc, which is why the release functions use
 * std::free. A failed copy does not stop the caller: it is reported as a warning line and an
 * observability event, and the result is a record with a null message or no buffer.
 */
#include "core/ErrorRecord.h"

#include "base/Warning.h"
#include "obs/Registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quenlark::core {

namespace {
std::atomic<int> g_failCopies{0};

// malloc(len + 1) with the text and a NUL, or null.
char *dupZ(std::string_view text) {
    // The plain load keeps the usual path free of a write. The value returned by fetch_sub
    // decides: with a count of 1 and two threads past the load, only the one that gets 1 fails its
    // copy.
    if (g_failCopies.load(std::memory_order_relaxed) > 0 && g_failCopies.fetch_sub(1, std::memory_order_relaxed) > 0)
        return nullptr;
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (!copy)
        return nullptr;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
} // namespace

void failNextCopiesForTesting(int count) { g_failCopies.store(count); }

quenlark_core_error errorRecord(int32_t code, std::string_view text) {
    char *message = dupZ(text);
    if (!message)
        reportCopyFailure("errorMessage.dupZ", CoreError::OutOfMemory);
    return {code, message};
}

quenlark_core_error labelledError(std::string_view label, CoreError error) {
    // Formatted into a 256-byte buffer: at most 255 bytes of text.
    char buffer[256];
    const std::string_view name = coreErrorName(error);
    // 2 for ": " and 6 for "error.", the eight bytes copied below without their NUL. A
    // 17-character label with an 11-character name needs 17 + 2 + 6 + 11 = 36.
    const size_t needed = label.size() + 2 + 6 + name.size();
    if (needed < sizeof buffer) {
        char *p = buffer;
        std::memcpy(p, label.data(), label.size());
        p += label.size();
        std::memcpy(p, ": error.", 8);
        p += 8;
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        return errorRecord(QUENLARK_CORE_ERR_INVALID, std::string_view(buffer, static_cast<size_t>(p - buffer)));
    }
    return errorRecord(QUENLARK_CORE_ERR_INVALID, label);
}

void storeError(quenlark_core_error *out, quenlark_core_error record) {
    if (out)
        *out = record;
    else
        quenlark_core_error_free(record);
}

std::optional<quenlark_core_buffer> copyToBuffer(std::string_view text) {
    char *data = dupZ(text);
    if (!data) {
        reportCopyFailure("stringDup", CoreError::OutOfMemory);
        return std::nullopt;
    }
    // The size leaves out the terminating NUL.
    return quenlark_core_buffer{data, text.size()};
}

void reportCopyFailure(std::string_view step, CoreError error) {
    const std::string_view name = coreErrorName(error);
    std::string line;
    // This often runs when memory is short, so building the line may itself throw. The line is
    // then skipped and the event below is still recorded.
    try {
        line.append("warning(quenlark_core_ffi): ").append(step).append(" failed: ").append(name);
    } catch (...) {
        line.clear();
    }
    if (!line.empty())
        writeWarningLine(line);
    obs::recordError(3, "quenlark", step, error);
}

} // namespace quenlark::core

// free accepts null, so OK records and records whose message copy failed can be passed as well.
extern "C" void quenlark_core_error_free(quenlark_core_error err) { std::free(err.message); }

// The size is not needed, since free works from the pointer alone.
extern "C" void quenlark_core_buffer_free(char *data, size_t) { std::free(data); }

extern "C" void quenlark_core_bytes_free(uint8_t *data, size_t) { std::free(data); }
