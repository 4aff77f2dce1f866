#pragma once
// StoreWriteError: why a remote write failed: the core refused to submit it,
// the service refused it (its acknowledgement's ok was not true), or the
// remote session closed (teardown or cache wipe) before it was resolved.

#include "bridge/QuenlarkRuntimeError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

class StoreWriteError {
public:
    enum class Kind { submitFailed, refused, sessionClosed };

    static StoreWriteError submitFailed(QuenlarkRuntimeError error);
    static StoreWriteError refused(std::int64_t status, std::string body);
    static StoreWriteError sessionClosed();

    Kind kind() const { return m_kind; }
    const QuenlarkRuntimeError &runtimeError() const { return m_runtime; }
    std::int64_t status() const { return m_status; }
    const std::string &body() const { return m_body; }
    // submitFailed: the runtime error's description; refused: "remote write
    // refused (status <n>)" and ": <body>" when there is a body;
    // sessionClosed: "remote session closed".
    std::string description() const;

private:
    Kind m_kind = Kind::sessionClosed;
    QuenlarkRuntimeError m_runtime;
    std::int64_t m_status = 0;
    std::string m_body;
};

// A write's acknowledgement as the service answered it.
struct WriteAcknowledgement {
    std::uint64_t futureId = 0;
    bool ok = false;
    std::int64_t status = 0;
    std::string body;
    // The acknowledgement's whole JSON text (valid UTF-8).
    std::string text;

    // Reads {"future_id","ok","status","body"}: future_id as a number or a
    // text of digits, ok as a boolean or a number (absent counts as false).
    // Absent when the text is not a JSON object or has no usable future_id.
    static std::optional<WriteAcknowledgement> parse(const std::string &text);
};

// The future_id member of an event object: a non-negative JSON number or a
// text of decimal digits with an optional leading "+"; absent otherwise.
std::optional<std::uint64_t> readFutureId(const nlohmann::json &object);

} // namespace Quenlark
