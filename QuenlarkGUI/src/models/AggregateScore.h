#pragma once

// Per-scorer statistics of score rows. compute() groups rows by scorer name,
// case-insensitively; a row that carries only a scorer id is attributed to the
// name that other rows give for that id. Decoding is strict: every key but
// "p50" is required and must be a JSON number (texts for the name).
// Identity: scorerName.

#include "foundation/DecodingError.h"
#include "models/ScoreRow.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct AggregateScore {
    std::string scorerName;
    std::int64_t count = 0;
    double mean = 0;
    double min = 0;
    double max = 0;
    std::optional<double> p50; // the median; always present in computed entries

    static std::expected<AggregateScore, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // One entry per scorer, sorted by name (localized, case-insensitive).
    static std::vector<AggregateScore> compute(const std::vector<ScoreRow> &rows);

    friend bool operator==(const AggregateScore &, const AggregateScore &) = default;
};

// Lower-cased trimmed scorer id -> trimmed scorer name; the first name seen wins.
using ScorerNameById = std::map<std::string, std::string>;
using ScoreRowGroups = std::map<std::string, std::vector<ScoreRow>>;

ScorerNameById scorerNamesById(const std::vector<ScoreRow> &rows);
std::string scorerGroupKey(const ScoreRow &row, const ScorerNameById &scorerNameById);
ScoreRowGroups groupScoreRows(const std::vector<ScoreRow> &rows, const ScorerNameById &scorerNameById);
std::vector<std::string> knownScorerNames(const std::vector<ScoreRow> &group, const ScorerNameById &scorerNameById);
// Statistics of one non-empty group.
AggregateScore aggregateScoreGroup(const std::vector<ScoreRow> &group, const ScorerNameById &scorerNameById);

} // namespace Quenlark
