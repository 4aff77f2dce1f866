/*
 * Reads and writes one entry of the agent listing, and maps engine names to agent names. Decode
 * fills a local agent group by group: required texts, required flags, the role list, then the two
 * optional keys. The first failure returns its error, so a partly filled agent never reaches the
 * caller.
 */
#include "models/QuenlarkAgent.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<QuenlarkAgent, DecodingError> QuenlarkAgent::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    QuenlarkAgent agent;

    // Each pair ties a key to the member it fills; the pointer writes straight into agent. Only
    // the first pair spells out its type, and the rest are converted to it. The table order
    // decides which error is reported when several keys are bad.
    for (auto [key, field] : {std::pair<std::string_view, std::string *>{"id", &agent.id},
                              {"name", &agent.name},
                              {"command", &agent.command},
                              {"binaryPath", &agent.binaryPath},
                              {"status", &agent.status}}) {
        auto text = c.decodeString(key);
        if (!text)
            return std::unexpected(text.error());
        *field = std::move(*text);
    }
    for (auto [key, field] : {std::pair<std::string_view, bool *>{"hasAuth", &agent.hasAuth},
                              {"hasAPIKey", &agent.hasAPIKey},
                              {"usable", &agent.usable}}) {
        auto flag = c.decodeBool(key);
        if (!flag)
            return std::unexpected(flag.error());
        *field = *flag;
    }

    // The list is checked by hand so that a missing key, a null and a value of another type each
    // give their own error.
    const nlohmann::json *roles = c.find("roles");
    if (!roles)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("roles")));
    const CodingPath rolesPath = c.pathFor("roles");
    if (roles->is_null())
        return std::unexpected(DecodingError::valueNotFound(rolesPath, "Array<String>"));
    if (!roles->is_array())
        return std::unexpected(DecodingError::typeMismatch(rolesPath, "Array<String>", jsonTypeNameOf(*roles)));
    int position = 0;
    for (const nlohmann::json &role : *roles) {
        // The index goes into the error path: if the second role fails, the error points at index
        // 1 of "roles".
        auto text = decodeStringValue(role, appendingIndex(rolesPath, position++));
        if (!text)
            return std::unexpected(text.error());
        agent.roles.push_back(std::move(*text));
    }

    auto version = c.decodeStringIfPresent("version");
    // This tests for a read error, not for absence: a missing key passes as an empty optional,
    // which is then moved into the agent.
    if (!version)
        return std::unexpected(version.error());
    agent.version = std::move(*version);
    auto authExpired = c.decodeBoolIfPresent("authExpired");
    if (!authExpired)
        return std::unexpected(authExpired.error());
    agent.authExpired = *authExpired;
    return agent;
}

nlohmann::json QuenlarkAgent::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    out["name"] = name;
    out["command"] = command;
    out["binaryPath"] = binaryPath;
    out["status"] = status;
    out["hasAuth"] = hasAuth;
    out["hasAPIKey"] = hasAPIKey;
    out["usable"] = usable;
    out["roles"] = roles;
    // Here the test is for presence. An authExpired of false is still written, because the
    // optional is tested and not the flag inside it.
    if (version)
        out["version"] = *version;
    if (authExpired)
        out["authExpired"] = *authExpired;
    return out;
}

std::string normalizedAgentEngine(std::string_view engine) {
    // Case counts: "Claude" is returned as it is.
    if (engine == "claude-code" || engine == "claude")
        return "claude";
    return std::string(engine);
}

} // namespace Quenlark
