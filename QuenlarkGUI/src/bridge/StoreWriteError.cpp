/*
 * Builds and describes write failures, and reads the acknowledgements that tell whether a write
 * succeeded. WriteAcknowledgement::parse relies on readFutureId for the id that ties an answer to
 * its write; without that id the answer is dropped, while other missing members keep their
 * defaults.
 */
#include "bridge/StoreWriteError.h"

#include "bridge/EventText.h"
#include "foundation/NumberText.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace Quenlark {

StoreWriteError StoreWriteError::submitFailed(QuenlarkRuntimeError error) {
    StoreWriteError out;
    out.m_kind = Kind::submitFailed;
    out.m_runtime = std::move(error);
    return out;
}

StoreWriteError StoreWriteError::refused(std::int64_t status, std::string body) {
    StoreWriteError out;
    out.m_kind = Kind::refused;
    out.m_status = status;
    out.m_body = std::move(body);
    return out;
}

// A default-constructed error already has the kind sessionClosed.
StoreWriteError StoreWriteError::sessionClosed() { return {}; }

std::string StoreWriteError::description() const {
    switch (m_kind) {
    case Kind::submitFailed: return m_runtime.description();
    case Kind::refused:
        // Status 409 with body "conflict" gives "remote write refused (status 409): conflict"; an
        // empty body drops the colon too.
        return "remote write refused (status " + std::to_string(m_status) + ")" + (m_body.empty() ? "" : ": " + m_body);
    case Kind::sessionClosed: return "remote session closed";
    }
    return {};
}

std::optional<std::uint64_t> readFutureId(const nlohmann::json &object) {
    auto futureId = object.find("future_id");
    if (futureId == object.end())
        return std::nullopt;
    // Must precede the is_number_integer test, which is also true for unsigned values. The parser
    // stores non-negative integers as unsigned, so only negative ones reach the next test.
    if (futureId->is_number_unsigned())
        return futureId->get<std::uint64_t>();
    if (futureId->is_number_integer())
        return std::nullopt; // negative
    if (futureId->is_number_float()) {
        auto whole = exactInt64(futureId->get<double>());
        if (!whole || *whole < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(*whole);
    }
    if (!futureId->is_string())
        return std::nullopt;
    std::string_view digits = futureId->get_ref<const std::string &>();
    // std::from_chars does not accept a leading plus. Only one is removed, so "+42" reads as 42
    // and "++42" is refused.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches overflow: 18446744073709551616 is all digits but one past the 64-bit maximum.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<WriteAcknowledgement> WriteAcknowledgement::parse(const std::string &rawText) {
    WriteAcknowledgement ack;
    ack.text = repairedUtf8(rawText);
    const nlohmann::json json = nlohmann::json::parse(ack.text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto futureId = readFutureId(json);
    if (!futureId)
        return std::nullopt;
    ack.futureId = *futureId;
    // Other types leave ok false, so even the text "true" does not count as success.
    if (auto ok = json.find("ok"); ok != json.end()) {
        if (ok->is_boolean())
            ack.ok = ok->get<bool>();
        else if (ok->is_number())
            ack.ok = ok->get<double>() != 0;
    }
    if (auto status = json.find("status"); status != json.end() && status->is_number())
        ack.status =
            status->is_number_float() ? static_cast<std::int64_t>(status->get<double>()) : status->get<std::int64_t>();
    if (auto body = json.find("body"); body != json.end() && body->is_string())
        ack.body = body->get<std::string>();
    return ack;
}

} // namespace Quenlark
