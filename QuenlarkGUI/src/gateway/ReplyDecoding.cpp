#include "gateway/ReplyDecoding.h"

namespace Quenlark {

std::optional<QuenlarkError> envelopeFailure(const nlohmann::json &reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean() || ok->get<bool>())
        return std::nullopt;
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string() && !trimmed(error->get_ref<const std::string &>()).empty())
        return QuenlarkError::api(error->get<std::string>());
    return QuenlarkError::api("Request failed");
}

std::expected<void, CallError> checkReply(std::string_view reply) {
    if (auto parsed = parseJson(reply)) {
        if (auto failure = envelopeFailure(*parsed))
            return std::unexpected(CallError(*failure));
    }
    return {};
}

std::expected<std::string, CallError> decodeText(std::string_view reply) {
    if (auto parsed = parseJson(reply)) {
        if (auto failure = envelopeFailure(*parsed))
            return std::unexpected(CallError(*failure));
        if (parsed->is_string())
            return parsed->get<std::string>();
    }
    return utf8Lossy(reply);
}

const nlohmann::json *apiEnvelopeData(const nlohmann::json &reply) {
    if (!reply.is_object())
        return nullptr;
    const auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean())
        return nullptr;
    const auto error = reply.find("error");
    if (error != reply.end() && !error->is_null() && !error->is_string())
        return nullptr;
    const auto data = reply.find("data");
    if (data == reply.end() || data->is_null())
        return nullptr;
    return &*data;
}

} // namespace Quenlark
