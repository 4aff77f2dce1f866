/*
 * Reads a run's state from JSON that may use several spellings of a key, writes it back in one
 * spelling, and derives display values from it. Text fields are strict about type, while the
 * heartbeat numbers accept several forms and become absent when unusable. heartbeatDate() turns
 * either form of a heartbeat time into a date, falling back on the ISO parser here. The label
 * functions turn machine names into words for display.
 */
#include "devtools/RunStateView.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>

namespace Quenlark {

namespace {

using Keys = std::initializer_list<std::string_view>;

// The first key that is present and not null.
const char *firstPresent(const KeyedContainer &c, Keys keys, const nlohmann::json *&value) {
    // Order is priority: the earliest usable spelling wins. The returned pointer is used as a C
    // string, which holds because the callers pass string literals.
    for (auto key : keys) {
        if (!c.isAbsentOrNull(key)) {
            value = c.find(key);
            return key.data();
        }
    }
    value = nullptr;
    return nullptr;
}

std::expected<std::optional<std::string>, DecodingError> textOf(const KeyedContainer &c, Keys keys) {
    const nlohmann::json *value = nullptr;
    const char *key = firstPresent(c, keys, value);
    if (!key)
        return std::nullopt;
    // The first key that isn't null decides. If it has the wrong type the result is an error, even
    // when a later spelling holds a string.
    if (!value->is_string())
        return std::unexpected(DecodingError::typeMismatch(c.pathFor(key), "String", jsonTypeNameOf(*value)));
    return value->get<std::string>();
}

std::optional<std::int64_t> wholeDigits(std::string_view text) {
    // from_chars accepts a leading minus but not a plus, so the plus is removed first: "+5" gives
    // 5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' && text.size() == 1))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on a number too large for 64 bits and on leftover characters, so "12x" isn't read as
    // 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Unlike textOf(), this never fails: a value that can't be used is passed over and the next
// spelling is tried. Null if none gives an integer.
std::optional<std::int64_t> tolerantInteger(const KeyedContainer &c, Keys keys) {
    for (auto key : keys) {
        const nlohmann::json *value = c.find(key);
        if (!value)
            continue;
        if (value->is_number_integer()) {
            // The library counts unsigned values as integers too. One above the signed maximum
            // would turn negative in the conversion, so it is skipped.
            if (value->is_number_unsigned() &&
                value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                continue;
            return value->get<std::int64_t>();
        }
        if (value->is_number_float()) {
            // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
            const double truncated = std::trunc(value->get<double>());
            // The upper bound is exclusive because 2^63 is exact as a double but one more than the
            // largest signed value. Converting an out-of-range double would be undefined
            // behaviour.
            if (std::isfinite(truncated) && truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)
                return static_cast<std::int64_t>(truncated);
            continue;
        }
        if (value->is_string()) {
            const auto &text = value->get_ref<const std::string &>();
            // Only an optional sign and digits: from_chars takes no "+".
            bool digits = !text.empty();
            // A sign is allowed only in first place. This also stops "+-5", which wholeDigits()
            // alone would read as -5 after dropping the plus.
            for (std::size_t i = 0; i < text.size(); ++i)
                digits =
                    digits && ((text[i] >= '0' && text[i] <= '9') || (i == 0 && (text[i] == '+' || text[i] == '-')));
            if (digits) {
                if (auto parsed = wholeDigits(text))
                    return parsed;
            }
        }
    }
    return std::nullopt;
}

// Converts to UTC. "2024-03-01T10:00:00.25+02:00" has a fraction of 250,000,000 ns and an offset
// of 7200 s, giving 08:00:00.25 UTC. Text without a zone is rejected.
std::optional<RunStateView::Date> parseISO(const std::string &text) {
    // YYYY-MM-DDTHH:MM:SS[.fff…](Z|±HH:MM)
    int year, month, day, hour, minute, second;
    int consumed = 0;
    // %n stores the characters read and isn't part of the returned count. Requiring 19 rejects
    // shortened fields such as "2024-3-1T10:00:00".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::size_t at = 19;
    std::int64_t fractionNs = 0;
    if (at < text.size() && text[at] == '.') {
        std::size_t digits = 0;
        // The first digit is worth 100,000,000 ns, so ".5" gives 500,000,000. After nine digits
        // the scale is 0 and further digits add nothing.
        std::int64_t scale = 100'000'000;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            fractionNs += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0)
            return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    if (at < text.size() && text[at] == 'Z') {
        // The length test comes first and makes the offset exactly the last six characters, which
        // keeps the index of the colon in range.
        ++at;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        int offsetHours = 0, offsetMinutes = 0;
        if (std::sscanf(text.c_str() + at + 1, "%2d:%2d", &offsetHours, &offsetMinutes) != 2)
            return std::nullopt;
        offsetSeconds = (text[at] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // tm counts years from 1900 and months from 0. timegm() reads the parts as UTC, whatever the
    // local zone, and carries an excess over, so second 60 becomes second 0 of the next minute.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    const std::time_t seconds = ::timegm(&parts);
    // The offset is subtracted because a zone ahead of UTC shows a later clock time for the same
    // instant.
    return RunStateView::Date(std::chrono::seconds(seconds - offsetSeconds)) +
           std::chrono::duration_cast<RunStateView::Date::duration>(std::chrono::nanoseconds(fractionNs));
}

} // namespace

std::expected<RunStateView, DecodingError> RunStateView::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    RunStateView view;
    auto runId = textOf(*c, {"runId", "run_id"});
    if (!runId)
        return std::unexpected(runId.error());
    // Missing and null both end here, as textOf() reports them as no value. The id is required,
    // and the error names the "run_id" spelling.
    if (!*runId)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("run_id")));
    view.runId = std::move(**runId);
    auto state = c->decodeString("state");
    if (!state)
        return std::unexpected(state.error());
    view.state = std::move(*state);
    // Both reasons are kept as raw JSON values, whatever their shape; blockedLabel() checks the
    // shape when a label is wanted.
    for (auto [key, field] : {std::pair{"blocked", &view.blocked}, std::pair{"unhealthy", &view.unhealthy}}) {
        auto value = c->decodeJSONValueIfPresent(key);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    auto computedAt = textOf(*c, {"computedAt", "computed_at"});
    if (!computedAt)
        return std::unexpected(computedAt.error());
    view.computedAt = computedAt->value_or("");
    view.engineHeartbeatAtMs = tolerantInteger(*c, {"engineHeartbeatAtMs", "engine_heartbeat_at_ms"});
    // The "viewers" spellings come before the "ui" ones, so they win when both hold usable
    // numbers.
    view.viewersHeartbeatAtMs = tolerantInteger(
        *c, {"viewersHeartbeatAtMs", "viewers_heartbeat_at_ms", "uiHeartbeatAtMs", "ui_heartbeat_at_ms"});
    view.engineHeartbeatMs = tolerantInteger(*c, {"engineHeartbeatMs", "engine_heartbeat_ms"});
    view.viewersHeartbeatMs =
        tolerantInteger(*c, {"viewersHeartbeatMs", "viewers_heartbeat_ms", "uiHeartbeatMs", "ui_heartbeat_ms"});
    auto engineAt = textOf(*c, {"engineHeartbeatAt", "engine_heartbeat_at"});
    if (!engineAt)
        return std::unexpected(engineAt.error());
    view.engineHeartbeatAtISO8601 = std::move(*engineAt);
    auto viewersAt = textOf(*c, {"viewersHeartbeatAt", "viewers_heartbeat_at", "uiHeartbeatAt", "ui_heartbeat_at"});
    if (!viewersAt)
        return std::unexpected(viewersAt.error());
    view.viewersHeartbeatAtISO8601 = std::move(*viewersAt);
    return view;
}

// Writes a single spelling for each key, the first one decode() looks for, so its output can be
// read back. Unset optionals are omitted.
nlohmann::json RunStateView::encode() const {
    nlohmann::json out = {{"runId", runId}, {"state", state}};
    if (blocked)
        out["blocked"] = blocked->encode();
    if (unhealthy)
        out["unhealthy"] = unhealthy->encode();
    out["computedAt"] = computedAt;
    if (engineHeartbeatAtMs)
        out["engineHeartbeatAtMs"] = *engineHeartbeatAtMs;
    if (viewersHeartbeatAtMs)
        out["viewersHeartbeatAtMs"] = *viewersHeartbeatAtMs;
    if (engineHeartbeatMs)
        out["engineHeartbeatMs"] = *engineHeartbeatMs;
    if (viewersHeartbeatMs)
        out["viewersHeartbeatMs"] = *viewersHeartbeatMs;
    if (engineHeartbeatAtISO8601)
        out["engineHeartbeatAt"] = *engineHeartbeatAtISO8601;
    if (viewersHeartbeatAtISO8601)
        out["viewersHeartbeatAt"] = *viewersHeartbeatAtISO8601;
    return out;
}

std::optional<RunStateView::Date> RunStateView::heartbeatDate(std::optional<std::int64_t> ms,
                                                              const std::optional<std::string> &iso) {
    // Milliseconds win whenever present, and the text is then not looked at. Text that can't be
    // parsed gives no date.
    if (ms)
        return Date(std::chrono::milliseconds(*ms));
    if (!iso || iso->empty())
        return std::nullopt;
    return parseISO(*iso);
}

// Splits at hyphens and spaces and capitalises each word: "waiting-approval" becomes "Waiting
// Approval".
std::string RunStateView::stateLabel() const {
    std::string label;
    std::string word;
    auto flush = [&] {
        // Repeated or leading separators leave an empty word, which is skipped so that no double
        // space appears.
        if (word.empty())
            return;
        if (!label.empty())
            label += ' ';
        for (std::size_t i = 0; i < word.size(); ++i) {
            // toupper() and tolower() are undefined for negative values, which a plain char above
            // 127 can be.
            const unsigned char c = static_cast<unsigned char>(word[i]);
            label += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
        }
        word.clear();
    };
    for (char c : state) {
        if (c == '-' || c == ' ')
            flush();
        else
            word += c;
    }
    // The last word has no separator after it and would be lost without this.
    flush();
    return label;
}

// Gives a label only for a non-empty object with a text "kind". With kind "tool" and toolName
// "bash" the result is "Tool blocked (bash)".
std::optional<std::string> RunStateView::blockedLabel(const std::optional<JSONValue> &reason) {
    const JSONValue::Object *object = reason ? reason->asObject() : nullptr;
    if (!object || object->empty())
        return std::nullopt;
    const JSONValue *kindValue = reason->find("kind");
    const std::string *kind = kindValue ? kindValue->asString() : nullptr;
    if (!kind)
        return std::nullopt;
    struct Entry {
        std::string_view kind, detailKey, label;
    };
    // An empty detail key marks a kind whose label never takes a detail in brackets.
    static constexpr Entry table[] = {
        {"approval", "nodeId", "Waiting approval"},
        {"event", "correlationKey", "Waiting event"},
        {"timer", "wakeAt", "Waiting timer"},
        {"provider", "code", "Provider blocked"},
        {"tool", "toolName", "Tool blocked"},
        {"engine-heartbeat-stale", "", "Engine heartbeat stale"},
        {"ui-heartbeat-stale", "", "UI heartbeat stale"},
        {"db-lock", "", "DB lock"},
        {"sandbox-unreachable", "", "Sandbox unreachable"},
        {"supervisor-backoff", "", "Supervisor backoff"},
    };
    for (const auto &entry : table) {
        if (entry.kind != *kind)
            continue;
        std::string label(entry.label);
        if (!entry.detailKey.empty()) {
            const JSONValue *detail = reason->find(entry.detailKey);
            // A detail that is missing or isn't text is left out, and the plain label stands.
            if (const std::string *text = detail ? detail->asString() : nullptr)
                label += " (" + *text + ")";
        }
        return label;
    }
    // An unlisted kind is shown as it came with hyphens turned to spaces and its case unchanged:
    // "disk-full" gives "disk full".
    std::string label = *kind;
    for (char &c : label) {
        if (c == '-')
            c = ' ';
    }
    return label;
}

} // namespace Quenlark
