/*
 * Handles the object form of a person or label: decode reads three optional texts, and displayName
 * picks the one to show. issueNameList uses both to reduce such objects to plain names.
 */
#include "models/QuenlarkIssueNameRef.h"

#include "foundation/LenientJSON.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<QuenlarkIssueNameRef, DecodingError> QuenlarkIssueNameRef::decode(const nlohmann::json &json,
                                                                                const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    QuenlarkIssueNameRef ref;
    // The reads are strict, unlike the issue's own: a number as "name" fails the ref, and
    // issueNameList then gives up the whole list.
    QLK_TRY_ASSIGN(ref.name, c.decodeStringIfPresent("name"));
    QLK_TRY_ASSIGN(ref.login, c.decodeStringIfPresent("login"));
    QLK_TRY_ASSIGN(ref.username, c.decodeStringIfPresent("username"));
    return ref;
}

nlohmann::json QuenlarkIssueNameRef::encode() const {
    nlohmann::json out = nlohmann::json::object();
    putIfPresent(out, "name", name);
    putIfPresent(out, "login", login);
    putIfPresent(out, "username", username);
    return out;
}

std::optional<std::string> QuenlarkIssueNameRef::displayName() const {
    // The order sets the precedence. With a blank name and a login of " dev1 ", the result is
    // "dev1"; the stored fields stay untrimmed.
    for (const auto *field : {&name, &login, &username}) {
        if (auto trimmed = nonEmptyTrimmed(*field))
            return trimmed;
    }
    return std::nullopt;
}

} // namespace Quenlark
