#pragma once

// One scorer result of a run node. Strict about its identity, score and time
// (each missing one is a key-not-found error with a fixed description:
// "Expected score identifier", "Expected score value", "Expected score
// timestamp"), lenient about the rest. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct ScoreRow {
    std::string id;
    std::optional<std::string> runId;
    std::optional<std::string> nodeId;
    std::optional<std::int64_t> iteration;
    std::optional<std::int64_t> attempt;
    std::optional<std::string> scorerId;
    std::optional<std::string> scorerName;
    std::optional<std::string> source;
    double score = 0;
    std::optional<std::string> reason;
    std::optional<std::string> metaJson;
    std::optional<std::int64_t> latencyMs;
    std::int64_t scoredAtMs = 0;

    static std::expected<ScoreRow, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // The first of scorerName and scorerId that is non-blank, trimmed; else "Unknown".
    std::string displayScorerName() const;

    friend bool operator==(const ScoreRow &, const ScoreRow &) = default;
};

} // namespace Quenlark
