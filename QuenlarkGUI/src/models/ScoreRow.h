#pragma once

// One scorer result of a run node. The decoder and encoder of this record
// live beside it (engine models II); this file holds its fields and the
// display value the score screens show.

#include <cstdint>
#include <optional>
#include <string>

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

    // The first of scorerName and scorerId that is non-blank, trimmed; else "Unknown".
    std::string displayScorerName() const;

    friend bool operator==(const ScoreRow &, const ScoreRow &) = default;
};
