/*
 * Turns JSON rules into Fault records and picks the one that takes a request. add() reads a whole
 * batch before any of it joins m_rules, and take() walks that list in order, hands out a copy of
 * the first match and uses up one of its turns. The position in the list therefore decides which
 * of two overlapping rules acts first.
 */
#include "FaultScript.h"

namespace quenlark::cloud {

namespace {
std::optional<FaultAction> actionNamed(std::string_view name) {
    if (name == "delay")
        return FaultAction::Delay;
    if (name == "drop")
        return FaultAction::Drop;
    if (name == "hold")
        return FaultAction::Hold;
    if (name == "status")
        return FaultAction::Status;
    if (name == "chunked")
        return FaultAction::Chunked;
    if (name == "oversize")
        return FaultAction::Oversize;
    if (name == "truncate")
        return FaultAction::Truncate;
    if (name == "interim")
        return FaultAction::Interim;
    return std::nullopt;
}
} // namespace

bool FaultScript::add(const nlohmann::json &input, std::string &error) {
    const nlohmann::json &rules = input.is_object() && input.contains("rules") ? input["rules"] : input;
    if (!rules.is_array()) {
        error = "faults must be a JSON array of rules";
        return false;
    }
    // Rules collect here first, so a bad third rule leaves none of the batch in m_rules.
    std::vector<Fault> parsed;
    for (const auto &rule : rules) {
        if (!rule.is_object() || !rule.contains("action") || !rule["action"].is_string()) {
            error = "every rule needs an \"action\" text";
            return false;
        }
        auto action = actionNamed(rule["action"].get<std::string>());
        if (!action) {
            error = "unknown fault action " + rule["action"].get<std::string>();
            return false;
        }
        Fault fault;
        fault.action = *action;
        // A missing path and an empty one differ: missing covers only /v1/ and /api/, while "" is
        // a prefix of every path.
        fault.anyApi = !rule.contains("path");
        fault.path = rule.value("path", std::string());
        fault.method = rule.value("method", std::string());
        fault.times = rule.value("times", int64_t{1});
        fault.ms = rule.value("ms", uint32_t{0});
        fault.status = rule.value("status", uint16_t{500});
        fault.body = rule.value("body", std::string());
        fault.bytes = rule.value("bytes", fault.bytes);
        if (rule.contains("headers") && rule["headers"].is_object())
            for (const auto &[name, value] : rule["headers"].items())
                if (value.is_string())
                    fault.headers.emplace_back(name, value.get<std::string>());
        parsed.push_back(std::move(fault));
    }
    m_rules.insert(m_rules.end(), parsed.begin(), parsed.end());
    return true;
}

std::optional<Fault> FaultScript::take(std::string_view method, std::string_view path) {
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        const bool pathMatches =
            it->anyApi ? (path.starts_with("/v1/") || path.starts_with("/api/")) : path.starts_with(it->path);
        if (!pathMatches || (!it->method.empty() && it->method != method))
            continue;
        // Copied before the erase below, which would leave `it` pointing at nothing.
        Fault fault = *it;
        // With times 2 the first match leaves 1 and the second erases the rule. Zero and negative
        // counts are never lowered, so such a rule stays until clear().
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return fault;
    }
    return std::nullopt;
}

} // namespace quenlark::cloud
