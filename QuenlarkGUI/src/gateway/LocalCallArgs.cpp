/*
 * Turns the argument text of a call into a JSON object and reads single members of it as text,
 * truth value or integer digits. The typed readers look their member up through argValue, so an
 * absent key, a null and a value of an unfit type end alike as nullopt. Only the parsing step
 * reports an error; a caller of the readers supplies its own default or treats nullopt as missing.
 */
#include "gateway/LocalCallArgs.h"

#include "foundation/GatewayJson.h"
#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"

namespace Quenlark {

std::expected<nlohmann::json, CallError> parseLocalCallArgs(std::string_view argsJSON) {
    std::string text = trimmed(argsJSON);
    if (text.empty())
        text = "{}";
    auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(CallError::json(parsed.error()));
    if (!parsed->is_object())
        return nlohmann::json::object();
    return std::move(*parsed);
}

// The pointer leads into `args`, so it holds only while that object lives and is not changed.
const nlohmann::json *argValue(const nlohmann::json &args, std::string_view key) {
    if (!args.is_object())
        return nullptr;
    const auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::string jsonNumberText(const nlohmann::json &number) {
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    return numberText(number.get<double>());
}

std::optional<std::string> argString(const nlohmann::json &args, std::string_view key) {
    const auto *value = argValue(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // The library's is_number() is false for a JSON boolean; without this branch true would read
    // as absent instead of "1".
    if (value->is_boolean())
        return std::string(value->get<bool>() ? "1" : "0");
    if (value->is_number())
        return jsonNumberText(*value);
    return std::nullopt;
}

std::optional<bool> argBool(const nlohmann::json &args, std::string_view key) {
    const auto *value = argValue(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (value->is_string()) {
        const std::string lower = lowercased(value->get<std::string>());
        // Other strings, such as "on", give false and not nullopt, so a caller's value_or default
        // does not apply to them.
        return lower == "true" || lower == "1" || lower == "yes";
    }
    return std::nullopt;
}

std::optional<std::string> argIntegerText(const nlohmann::json &args, std::string_view key) {
    const auto *value = argValue(args, key);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return jsonNumberText(*value);
    if (value->is_string()) {
        const auto &text = value->get_ref<const std::string &>();
        // Text that is no decimal integer falls through to nullopt, so "abc" reads like an absent
        // key.
        if (decimalIntegerText(text))
            return text;
    }
    return std::nullopt;
}

} // namespace Quenlark
