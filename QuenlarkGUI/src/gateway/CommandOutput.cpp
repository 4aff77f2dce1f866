#include "gateway/CommandOutput.h"

#include "foundation/GatewayJson.h"

namespace Quenlark {

namespace {

std::string cleanText(std::string_view output) { return trimmed(utf8Lossy(output)); }

} // namespace

std::expected<std::string, QuenlarkError> plainTextReply(std::string_view output) {
    return writeJson(nlohmann::json(cleanText(output)));
}

std::expected<std::string, QuenlarkError> jsonReply(std::string_view output) {
    const std::string text = cleanText(output);
    if (text.empty())
        return std::string("{}");
    if (auto parsed = parseJson(text))
        return writeJson(*parsed);
    return writeJson(nlohmann::json(text));
}

std::expected<std::string, QuenlarkError> runLaunchReply(std::string_view output) {
    return parseRunLaunchOutput(cleanText(output));
}

std::expected<std::string, QuenlarkError> parseRunLaunchOutput(const std::string &trimmedOutput) {
    if (trimmedOutput.empty())
        return std::unexpected(QuenlarkError::cli("quenlark up produced no run id"));
    auto parsed = parseJson(trimmedOutput);
    if (!parsed)
        return runLaunchRecord(trimmedOutput);
    if (parsed->is_string())
        return runLaunchRecord(parsed->get<std::string>());
    auto hasIdMember = [](const nlohmann::json &object) {
        return object.contains("runId") || object.contains("run_id") || object.contains("id");
    };
    if (parsed->is_object()) {
        const auto data = parsed->find("data");
        if (hasIdMember(*parsed) || (data != parsed->end() && data->is_object() && hasIdMember(*data)))
            return writeJson(*parsed);
    }
    return std::unexpected(QuenlarkError::cli("quenlark up output did not contain a run id"));
}

std::expected<std::string, QuenlarkError> runLaunchRecord(std::string_view id) {
    const std::string runId = trimmed(id);
    if (runId.empty())
        return std::unexpected(QuenlarkError::cli("quenlark up produced an empty run id"));
    return writeJson(nlohmann::json{{"runId", runId}, {"status", "queued"}});
}

} // namespace Quenlark
