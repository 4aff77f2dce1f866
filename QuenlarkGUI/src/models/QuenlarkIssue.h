#pragma once

// One issue of the hosted repository. Its reads never fail on content: ids
// and texts may arrive as integers, integers as decimal texts, and people and
// labels as texts or as name objects; unusable values are absent. Without
// "id" the identity is "issue-<number>", or "issue". Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

class KeyedContainer;

struct QuenlarkIssue {
    std::string id;
    std::optional<std::int64_t> number;
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> state;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::vector<std::string>> assignees;
    std::optional<std::int64_t> commentCount;

    // Fails only when the value is not a JSON object.
    static std::expected<QuenlarkIssue, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const QuenlarkIssue &, const QuenlarkIssue &) = default;
};

// The tolerant field readers of issues (idTextField is in KeyReads.h); none
// of them fails.
// A text or a JSON integer in decimal, trimmed; absent when blank.
std::optional<std::string> issueTextField(const KeyedContainer &container, std::string_view key);
// A JSON integer, else a text holding a decimal integer.
std::optional<std::int64_t> issueIntegerField(const KeyedContainer &container, std::string_view key);
// A list of texts unchanged, else a list of name objects turned into their
// display names (objects without one dropped); absent otherwise.
std::optional<std::vector<std::string>> issueNameList(const KeyedContainer &container, std::string_view key);

} // namespace Quenlark
