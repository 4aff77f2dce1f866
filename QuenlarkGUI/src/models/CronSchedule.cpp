/*
 * Builds a cron trigger from JSON with varying key names and value shapes, and writes it back
 * under one fixed set of names. Each field takes the first usable value from an ordered list of
 * keys; pattern, workflow path and error then fall back to a nested value. The id is settled last,
 * because without an id of its own the trigger gets a hash of the pattern and path found before.
 */
#include "models/CronSchedule.h"

#include "foundation/Fingerprint.h"
#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// Hashed together with the fields, so changing it gives new ids to all triggers that rely on the
// fallback.
constexpr std::string_view kCronScheduleFingerprintHeader = "quenlark.cronschedule.fallback.v1\n";

// One key as text: a string unchanged, else a lenient integer in decimal,
// else a lenient yes/no as "true"/"false".
std::optional<std::string> decodeLenientKeyText(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // The integer reader comes before the yes/no reader, so a value that both accept becomes
    // digits rather than "true" or "false".
    if (auto integer = decodeLenientInt64(container, key))
        return std::to_string(*integer);
    if (auto flag = decodeLenientBool(container, key))
        return *flag ? "true" : "false";
    return std::nullopt;
}

// A candidate counts when its trimmed text is not empty; its value stays untrimmed.
std::optional<std::string> counting(std::optional<std::string> text) {
    if (text && trimmedWhitespaceAndNewlines(*text).empty())
        return std::nullopt;
    return text;
}

// The order of the keys is their precedence, and blank texts are passed over: a "pattern" of
// spaces beside a "cron" of "0 * * * *" gives the latter.
std::optional<std::string> firstCounting(const KeyedContainer &container,
                                         std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto text = counting(decodeLenientKeyText(container, key)))
            return text;
    }
    return std::nullopt;
}

// A JSON value read leniently: absent when missing, null or undecodable.
std::optional<JSONValue> lenientValue(const KeyedContainer &container, std::string_view key) {
    auto value = container.decodeJSONValueIfPresent(key);
    // A failed read and a missing value both end up absent here, so the error is dropped.
    return value ? std::move(*value) : std::nullopt;
}

// Integer milliseconds from four keys, then a timestamp text from the last two.
std::optional<std::int64_t> timeFromKeys(const KeyedContainer &container, std::string_view msKey,
                                         std::string_view msSnakeKey, std::string_view key, std::string_view snakeKey) {
    // All four keys are tried as integers before a text is parsed, so an integer under the last
    // key wins over a timestamp text under the third.
    if (auto ms = firstLenientInt64(container, {msKey, msSnakeKey, key, snakeKey}))
        return ms;
    for (std::string_view textKey : {key, snakeKey}) {
        // Kept in a named variable because the string_view passed on the next line points into it.
        const auto text = decodeLenientKeyText(container, textKey);
        if (auto ms = lenientTimestampMs(text ? std::optional<std::string_view>(*text) : std::nullopt))
            return ms;
    }
    return std::nullopt;
}

} // namespace

std::string CronSchedule::fallbackId(std::string_view pattern, std::string_view workflowPath) {
    const std::string_view trimmedPattern = trimmedWhitespaceAndNewlines(pattern);
    const std::string_view trimmedPath = trimmedWhitespaceAndNewlines(workflowPath);
    // Without this exit all triggers with a blank pattern and path would share one hash. One
    // non-blank part is enough for an id.
    if (trimmedPattern.empty() && trimmedPath.empty())
        return {};
    std::string buffer(kCronScheduleFingerprintHeader);
    appendFingerprintField("pattern", trimmedPattern, buffer);
    appendFingerprintField("workflowPath", trimmedPath, buffer);
    return fingerprintIdentifier("cron-", buffer);
}

std::expected<CronSchedule, DecodingError> CronSchedule::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    CronSchedule cron;

    const std::optional<JSONValue> schedule = lenientValue(c, "schedule");
    const std::optional<JSONValue> workflow = lenientValue(c, "workflow");
    const std::optional<JSONValue> error = lenientValue(c, "error");

    auto pattern =
        firstCounting(c, {"pattern", "cronPattern", "cron_pattern", "cron", "cronExpression", "cron_expression",
                          "schedule", "scheduleExpression", "schedule_expression", "expression", "expr"});
    // Reached when none of the flat keys gave a non-blank text, for example when "schedule" holds
    // an object.
    if (!pattern && schedule)
        pattern = counting(cronPatternText(*schedule));
    cron.pattern = pattern.value_or(std::string());

    auto workflowPath =
        firstCounting(c, {"workflowPath", "workflow_path", "workflowFile", "workflow_file", "entryFile", "entry_file",
                          "relativePath", "relative_path", "filePath", "file_path", "workflow", "path"});
    if (!workflowPath && workflow)
        workflowPath = counting(workflowPathText(*workflow));
    cron.workflowPath = workflowPath.value_or(std::string());

    cron.enabled = true;
    // The first key that reads as yes/no decides, even when it says false; an unreadable one
    // passes the choice to the next. With none readable the trigger stays enabled.
    for (std::string_view key : {"enabled", "isEnabled", "is_enabled"}) {
        if (auto flag = decodeLenientBool(c, key)) {
            cron.enabled = *flag;
            break;
        }
    }

    cron.createdAtMs = timeFromKeys(c, "createdAtMs", "created_at_ms", "createdAt", "created_at");
    cron.lastRunAtMs = timeFromKeys(c, "lastRunAtMs", "last_run_at_ms", "lastRunAt", "last_run_at");
    cron.nextRunAtMs = timeFromKeys(c, "nextRunAtMs", "next_run_at_ms", "nextRunAt", "next_run_at");

    cron.errorJson = firstCounting(c, {"errorJson", "error_json"});
    if (!cron.errorJson && error) {
        // When the value yields no non-blank scalar text, the whole of it is kept pretty-printed,
        // so the error detail is not lost.
        cron.errorJson = counting(jsonScalarText(*error));
        if (!cron.errorJson)
            cron.errorJson = error->prettyPrintedString();
    }

    std::optional<std::string> id = counting(decodeLenientKeyText(c, "id"));
    if (!id) {
        // The first alternate that gives any text decides; a blank one stops the search.
        for (std::string_view key : {"cronId", "cron_id", "cronID", "scheduleId", "schedule_id", "scheduleID"}) {
            // A null "cronId" gives no text and the search goes on. A "cronId" of spaces ends it,
            // so a "schedule_id" of 7 is then ignored and the fallback id is used.
            if (auto text = decodeLenientKeyText(c, key)) {
                id = counting(std::move(text));
                break;
            }
        }
    }
    // Needs the final pattern and workflowPath, so it must stay below their reads. The hash trims
    // both, so outer spaces that the fields keep do not change the id.
    cron.id = id ? std::move(*id) : fallbackId(cron.pattern, cron.workflowPath);
    if (cron.id.empty())
        return std::unexpected(
            DecodingError::dataCorrupted(c.pathFor("id"), "CronSchedule id resolved to an empty string"));
    return cron;
}

nlohmann::json CronSchedule::encode() const {
    // These names are the ones decode lists first for each field, so they take precedence when the
    // output is read again.
    nlohmann::json out = {{"id", id}, {"pattern", pattern}, {"workflowPath", workflowPath}, {"enabled", enabled}};
    putIfPresent(out, "createdAtMs", createdAtMs);
    putIfPresent(out, "lastRunAtMs", lastRunAtMs);
    putIfPresent(out, "nextRunAtMs", nextRunAtMs);
    putIfPresent(out, "errorJson", errorJson);
    return out;
}

} // namespace Quenlark
