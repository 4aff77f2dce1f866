/*
 * Turns cache JSON into checked values: parseArray makes text into an array, and the date
 * functions make one member into a StoreDate. Failures come back as DecodingError values carrying
 * the path to the member, or an empty path for the array itself.
 */
#include "bridge/StoreDecoder.h"

#include "bridge/EventText.h"
#include "foundation/DateFormatters.h"

namespace Quenlark {

namespace {

constexpr const char *dateRuleText = "expected unix-millis or ISO-8601 date";

} // namespace

const StoreDecoder &StoreDecoder::shared() {
    static const StoreDecoder decoder; // thread-safe static initialisation
    return decoder;
}

std::expected<StoreDate, DecodingError> StoreDecoder::decodeDate(const nlohmann::json &value, const CodingPath &path) {
    using value_t = nlohmann::json::value_t;
    // The three number cases differ only in how the JSON library stores the value; 1500 and 1500.0
    // both become 1.5 seconds.
    switch (value.type()) {
    case value_t::number_integer: return StoreDate::fromMilliseconds(static_cast<double>(value.get<std::int64_t>()));
    case value_t::number_unsigned: return StoreDate::fromMilliseconds(static_cast<double>(value.get<std::uint64_t>()));
    case value_t::number_float: return StoreDate::fromMilliseconds(value.get<double>());
    case value_t::string: {
        const auto &text = value.get_ref<const std::string &>();
        // The form with a fraction is tried first, then the plain one; a text that neither
        // formatter reads falls through to the error below.
        if (auto date = DateFormatters::iso8601FractionalFormatter().date(text))
            return StoreDate::fromMilliseconds(static_cast<double>(millisecondsSince1970(*date)));
        if (auto date = DateFormatters::iso8601Formatter().date(text))
            return StoreDate::fromMilliseconds(static_cast<double>(millisecondsSince1970(*date)));
        break;
    }
    default: break;
    }
    return std::unexpected(DecodingError::dataCorrupted(path, dateRuleText));
}

std::expected<std::optional<StoreDate>, DecodingError> StoreDecoder::decodeDateIfPresent(const KeyedContainer &row,
                                                                                         std::string_view key) {
    const nlohmann::json *value = row.find(key);
    // Absent and null succeed with an empty optional, while a present value of the wrong form is
    // an error.
    if (!value || value->is_null())
        return std::optional<StoreDate>{};
    auto date = decodeDate(*value, row.pathFor(key));
    if (!date)
        return std::unexpected(date.error());
    return std::optional<StoreDate>(*date);
}

std::expected<nlohmann::json, DecodingError> StoreDecoder::parseArray(std::string_view text) {
    // The parser rejects invalid UTF-8, hence the repair first. The false argument turns
    // exceptions off, so bad input shows up as a discarded value.
    nlohmann::json json = nlohmann::json::parse(repairedUtf8(text), nullptr, false);
    if (json.is_discarded())
        return std::unexpected(DecodingError::dataCorrupted({}, "The given data was not valid JSON."));
    if (!json.is_array())
        return std::unexpected(DecodingError::typeMismatch({}, "Array", jsonTypeNameOf(json)));
    return json;
}

} // namespace Quenlark
