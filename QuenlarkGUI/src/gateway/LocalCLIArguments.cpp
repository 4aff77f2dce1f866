#include "gateway/LocalCLIArguments.h"

#include "foundation/GatewayJson.h"
#include "gateway/LocalCallArgs.h"

namespace Quenlark {

CommandLineBuilder::CommandLineBuilder(const nlohmann::json &args, std::string program) : m_args(args) {
    m_words.push_back(std::move(program));
}

CommandLineBuilder &CommandLineBuilder::word(std::string_view text) {
    m_words.emplace_back(text);
    return *this;
}

CommandLineBuilder &CommandLineBuilder::words(std::initializer_list<std::string_view> texts) {
    m_words.insert(m_words.end(), texts.begin(), texts.end());
    return *this;
}

CommandLineBuilder &CommandLineBuilder::positionalText(std::string_view key) {
    return positional(key, argString(m_args, key));
}

CommandLineBuilder &CommandLineBuilder::positionalInteger(std::string_view key) {
    return positional(key, argIntegerText(m_args, key));
}

CommandLineBuilder &CommandLineBuilder::requiredOption(std::string_view option, std::string_view key) {
    auto value = argString(m_args, key);
    if (!value)
        m_missing = true;
    else
        m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
    return *this;
}

CommandLineBuilder &CommandLineBuilder::optionalText(std::string_view option, std::string_view key) {
    if (auto value = argString(m_args, key))
        m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
    return *this;
}

CommandLineBuilder &CommandLineBuilder::optionalInteger(std::string_view option, std::string_view key) {
    if (auto value = argIntegerText(m_args, key))
        m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
    return *this;
}

CommandLineBuilder &CommandLineBuilder::flag(std::string_view option, std::string_view key) {
    if (argBool(m_args, key).value_or(false))
        m_words.emplace_back(option);
    return *this;
}

CommandLineBuilder &CommandLineBuilder::jsonOption(std::string_view option, std::string_view key) {
    if (const auto *value = argValue(m_args, key))
        m_words.insert(m_words.end(), {std::string(option), writeJson(*value)});
    return *this;
}

CommandLineBuilder &CommandLineBuilder::optionalPositionalText(std::string_view key) {
    if (auto value = argString(m_args, key))
        addPositional(key, std::move(*value));
    return *this;
}

std::expected<std::optional<ArgumentVector>, QuenlarkError> CommandLineBuilder::result() {
    if (m_refusal)
        return std::unexpected(*m_refusal);
    if (m_missing)
        return std::optional<ArgumentVector>();
    return std::optional<ArgumentVector>(std::move(m_words));
}

CommandLineBuilder &CommandLineBuilder::positional(std::string_view key, std::optional<std::string> value) {
    if (!value)
        m_missing = true;
    else
        addPositional(key, std::move(*value));
    return *this;
}

void CommandLineBuilder::addPositional(std::string_view key, std::string value) {
    if (!value.empty() && value.front() == '-' && !m_refusal) {
        m_refusal =
            QuenlarkError::cli("Refused argument " + std::string(key) + " \"" + value +
                               "\": a value beginning with \"-\" would be read as an option by " + m_words.front());
    }
    m_words.push_back(std::move(value));
}

} // namespace Quenlark
