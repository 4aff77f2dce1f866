/*
 * Reads a score row from JSON whose keys may be camelCase or snake_case, writes it back with
 * camelCase keys, and picks a scorer name for display. The decode settles the three mandatory
 * values first, and returns an error at the first one it cannot get. Numbers go through lenient
 * readers that show failure as an absent value, while texts go through readers whose error ends
 * the decode.
 */
#include "models/ScoreRow.h"

#include "foundation/LenientJSON.h"
#include "foundation/NumberText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::string ScoreRow::displayScorerName() const {
    // Taking pointers lets one loop test both optionals without copying them; the order of the
    // list is the order of preference.
    for (const auto *field : {&scorerName, &scorerId}) {
        if (*field) {
            if (auto trimmed = nonEmptyTrimmed(std::string_view(**field)))
                return *trimmed;
        }
    }
    return "Unknown";
}

namespace {

// "score": a JSON number, else a text that parses in full as a decimal
// floating-point number (no surrounding white space); anything else is absent.
std::optional<double> decodeLenientScore(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value)
        return std::nullopt;
    // Integers count as numbers too, so 1 becomes 1.0. A JSON boolean does not, and ends up
    // absent.
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        // The text is tested before it is parsed, so "0.5" gives 0.5 while "0.5 pts" falls through
        // to absent.
        if (parsesAsDouble(text))
            return parseDoubleText(text);
    }
    return std::nullopt;
}

} // namespace

std::expected<ScoreRow, DecodingError> ScoreRow::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    ScoreRow row;

    std::optional<std::string> id;
    QLK_TRY_ASSIGN(id, c.decodeStringIfPresent("id"));
    // An empty id is treated like a missing one, because the id is the row's identity.
    if (!id || id->empty())
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("id"), "Expected score identifier"));
    row.id = std::move(*id);

    auto score = decodeLenientScore(c, "score");
    // A present but unusable score, such as a list, gives the same error as a missing one, since
    // the helper returns no reason. A score of 0 passes: the test is on presence, not on the
    // value.
    if (!score)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("score"), "Expected score value"));
    row.score = *score;

    // Both time texts are read before the time is chosen, so a non-text value
    // there fails the row even when "scoredAtMs" holds a good number.
    std::optional<std::string> scoredAt;
    std::optional<std::string> scoredAtSnake;
    QLK_TRY_ASSIGN(scoredAt, c.decodeStringIfPresent("scoredAt"));
    QLK_TRY_ASSIGN(scoredAtSnake, c.decodeStringIfPresent("scored_at"));
    std::optional<std::int64_t> scoredAtMs = firstLenientInt64(c, {"scoredAtMs", "scored_at_ms"});
    // The sources are tried in order: the millisecond numbers, then scoredAt, then scored_at. A
    // scoredAt text that yields no time therefore still lets scored_at supply it.
    if (!scoredAtMs)
        scoredAtMs = lenientTimestampMs(optionalView(scoredAt));
    if (!scoredAtMs)
        scoredAtMs = lenientTimestampMs(optionalView(scoredAtSnake));
    if (!scoredAtMs)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("scoredAtMs"), "Expected score timestamp"));
    row.scoredAtMs = *scoredAtMs;

    QLK_TRY_ASSIGN(row.runId, firstText(c, {"runId", "run_id"}));
    QLK_TRY_ASSIGN(row.nodeId, firstText(c, {"nodeId", "node_id"}));
    // These two have one spelling and no error path; an unreadable value cannot fail the row.
    row.iteration = decodeLenientInt(c, "iteration");
    row.attempt = decodeLenientInt(c, "attempt");
    QLK_TRY_ASSIGN(row.scorerId, firstText(c, {"scorerId", "scorer_id"}));
    QLK_TRY_ASSIGN(row.scorerName, firstText(c, {"scorerName", "scorer_name"}));
    QLK_TRY_ASSIGN(row.source, c.decodeStringIfPresent("source"));
    QLK_TRY_ASSIGN(row.reason, c.decodeStringIfPresent("reason"));
    QLK_TRY_ASSIGN(row.metaJson, firstText(c, {"metaJson", "meta_json"}));
    row.latencyMs = firstLenientInt64(c, {"latencyMs", "latency_ms"});
    return row;
}

// The three mandatory values are written without a condition, because decode needs them to read
// the row back. A row whose id is still empty would be refused there.
nlohmann::json ScoreRow::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    putIfPresent(out, "runId", runId);
    putIfPresent(out, "nodeId", nodeId);
    putIfPresent(out, "iteration", iteration);
    putIfPresent(out, "attempt", attempt);
    putIfPresent(out, "scorerId", scorerId);
    putIfPresent(out, "scorerName", scorerName);
    putIfPresent(out, "source", source);
    out["score"] = score;
    putIfPresent(out, "reason", reason);
    putIfPresent(out, "metaJson", metaJson);
    putIfPresent(out, "latencyMs", latencyMs);
    out["scoredAtMs"] = scoredAtMs;
    return out;
}

} // namespace Quenlark
