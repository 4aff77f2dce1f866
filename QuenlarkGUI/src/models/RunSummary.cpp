/*
 * Reads a run from JSON with many accepted key forms, writes it back with one key per field, and
 * computes elapsed time and progress from the result. Decoding stops at the first text field that
 * fails to read, while times and node counts that cannot be understood are left absent. The
 * computed values depend only on the stored fields, apart from the elapsed time of an unfinished
 * run, which needs the current time.
 */
#include "models/RunSummary.h"

#include "foundation/JSONValue.h"
#include "foundation/KeyedContainer.h"
#include "foundation/LenientJSON.h"
#include "models/DurationLabel.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <limits>

namespace Quenlark {

namespace {

std::int64_t currentTimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t countOf(const std::optional<NodeCounts> &summary, const char *key) {
    if (!summary)
        return 0;
    auto it = summary->find(key);
    return it == summary->end() ? 0 : it->second;
}

} // namespace

// Tries three readings in turn, each over the whole object, so one entry of the wrong type rules a
// reading out. A mix such as {"total": 3, "failed": "1"} fits none and gives nothing. An empty
// object passes the first reading and gives an empty map, which is not the same as absent.
std::optional<NodeCounts> decodeLenientCountMap(const nlohmann::json &object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    const nlohmann::json &map = *it;

    // 1. Every value an integer.
    NodeCounts counts;
    bool allIntegers = true;
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        auto value = decodeInt64Value(entry.value(), {});
        if (!value) {
            allIntegers = false;
            break;
        }
        counts.emplace(entry.key(), *value);
    }
    if (allIntegers)
        return counts;

    // 2. Every value a text: keep the decimal integers.
    counts.clear();
    bool allTexts = true;
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (!entry.value().is_string()) {
            allTexts = false;
            break;
        }
        // A text that is no decimal integer loses only its own entry: {"total": "4", "failed":
        // "x"} gives just total 4.
        if (auto value = decimalIntegerText(entry.value().get_ref<const std::string &>()))
            counts.emplace(entry.key(), *value);
    }
    if (allTexts)
        return counts;

    // 3. Every value a number: truncated toward zero.
    counts.clear();
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (!entry.value().is_number())
            return std::nullopt;
        // Must come before the is_number_integer test, which is true for unsigned values as well;
        // reading one above the signed maximum as int64 would not keep its value.
        if (entry.value().is_number_unsigned()) {
            const auto value = entry.value().get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                counts.emplace(entry.key(), static_cast<std::int64_t>(value));
            continue;
        }
        if (entry.value().is_number_integer()) {
            counts.emplace(entry.key(), entry.value().get<std::int64_t>());
            continue;
        }
        const double truncated = std::trunc(entry.value().get<double>());
        // The upper bound is exclusive because 2^63 is one past the largest signed value, while
        // -2^63 itself fits. Casting a double outside the range is undefined behaviour.
        if (std::isfinite(truncated) && truncated >= -0x1p63 && truncated < 0x1p63)
            counts.emplace(entry.key(), static_cast<std::int64_t>(truncated));
    }
    return counts;
}

std::expected<RunSummary, DecodingError> RunSummary::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    RunSummary run;

    auto id = firstText(c, {"runId", "id"});
    if (!id)
        return std::unexpected(id.error());
    // An empty identifier counts as missing, which keeps runId non-empty. The error names "runId"
    // even when the text came from "id".
    if (!*id || (*id)->empty())
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("runId"), "Expected run identifier"));
    run.runId = std::move(**id);

    auto name = firstText(c, {"workflowName", "workflow"});
    if (!name)
        return std::unexpected(name.error());
    run.workflowName = normalizedText(optionalView(*name));

    auto workflowPath = c.decodeStringIfPresent("workflowPath");
    if (!workflowPath)
        return std::unexpected(workflowPath.error());
    run.workflowPath = normalizedText(optionalView(*workflowPath));

    auto status = c.decodeStringIfPresent("status");
    if (!status)
        return std::unexpected(status.error());
    run.status = RunStatuses::normalizing(optionalView(*status));

    // The text forms are read first, so an error here ends the decode before the numeric keys are
    // tried. A numeric reading still wins: the text is parsed only when no numeric key gives a
    // value.
    auto startText = firstText(c, {"started", "startedAt", "started_at"});
    if (!startText)
        return std::unexpected(startText.error());
    run.startedAtMs = firstLenientInt64(c, {"startedAtMs", "started_at_ms", "startedAt", "started_at"});
    if (!run.startedAtMs)
        run.startedAtMs = lenientTimestampMs(optionalView(*startText));

    auto finishText = firstText(c, {"finished", "finishedAt", "finished_at"});
    if (!finishText)
        return std::unexpected(finishText.error());
    run.finishedAtMs = firstLenientInt64(c, {"finishedAtMs", "finished_at_ms", "finishedAt", "finished_at"});
    if (!run.finishedAtMs)
        run.finishedAtMs = lenientTimestampMs(optionalView(*finishText));

    run.summary = decodeLenientCountMap(json, "summary");

    auto errorJson = c.decodeStringIfPresent("errorJson");
    if (!errorJson)
        return std::unexpected(errorJson.error());
    run.errorJson = normalizedText(optionalView(*errorJson));
    if (!run.errorJson) {
        // Reached only when "errorJson" holds no usable text. A failed read of "error" leaves the
        // field absent and the run still decodes.
        auto error = c.decodeJSONValueIfPresent("error");
        if (error && *error)
            run.errorJson = (*error)->prettyPrintedString();
    }
    return run;
}

// Absent fields get no key rather than null. The status is written as its wire text, so a run read
// with "done" is written with "finished".
nlohmann::json RunSummary::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["runId"] = runId;
    if (workflowName)
        out["workflowName"] = *workflowName;
    if (workflowPath)
        out["workflowPath"] = *workflowPath;
    out["status"] = std::string(RunStatuses::rawValue(status));
    if (startedAtMs)
        out["startedAtMs"] = *startedAtMs;
    if (finishedAtMs)
        out["finishedAtMs"] = *finishedAtMs;
    if (summary)
        out["summary"] = *summary;
    if (errorJson)
        out["errorJson"] = *errorJson;
    return out;
}

std::string RunSummary::elapsedLabel(std::int64_t nowMs) const {
    if (!startedAtMs)
        return {};
    // A recorded finish wins over nowMs: start 1000 and finish 3900 give 2 seconds whatever the
    // clock says.
    const std::int64_t endMs = finishedAtMs.value_or(nowMs);
    // Seconds between the two instants, truncated toward zero; 128-bit so no
    // pair of 64-bit times can overflow.
    const __int128 seconds = (static_cast<__int128>(endMs) - *startedAtMs) / 1000;
    // Narrowing is exact, since a difference below 2^64 divided by 1000 fits in 64 bits. An end at
    // least a second before the start gives negative seconds.
    return durationLabel(static_cast<std::int64_t>(seconds));
}

std::string RunSummary::elapsedLabel() const { return elapsedLabel(currentTimeMs()); }

// {"succeeded": 0, "finished": 5, "failed": 2} gives 2, because a present "succeeded" hides
// "finished"; without that key the result is 7.
std::int64_t RunSummary::completedNodeCount() const {
    std::int64_t done = 0;
    if (summary) {
        if (auto it = summary->find("succeeded"); it != summary->end())
            done = it->second;
        else if (auto fin = summary->find("finished"); fin != summary->end())
            done = fin->second;
    }
    return saturatingAdd(done, countOf(summary, "failed"));
}

// Total 8 with 5 succeeded and 1 failed gives 6 / 8 = 0.75. The value is not capped at 1 if the
// counts add up to more than the total.
double RunSummary::progress() const {
    const std::int64_t total = countOf(summary, "total");
    if (total <= 0)
        return 0;
    return static_cast<double>(completedNodeCount()) / static_cast<double>(total);
}

double RunSummary::failureRatio() const {
    const std::int64_t total = countOf(summary, "total");
    if (total <= 0)
        return 0;
    return static_cast<double>(countOf(summary, "failed")) / static_cast<double>(total);
}

} // namespace Quenlark
