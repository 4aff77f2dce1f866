#pragma once
// The builder of one `quenlark` or `pellory` command line, used by the rows of
// the command table (CommandTable.cpp): the program word, then fixed words,
// positional values and option pairs read from the call's argument object. A
// missing required argument leaves no command line; a value bound for a
// positional slot that begins with "-" is refused, since the tool would read it
// as an option (no process is started for such a call). Pure; reads nothing
// but its inputs.

#include "gateway/QuenlarkError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

using ArgumentVector = std::vector<std::string>;

class CommandLineBuilder {
public:
    CommandLineBuilder(const nlohmann::json &args, std::string program);

    // The call's argument object, for rows that choose words from it.
    const nlohmann::json &args() const { return m_args; }

    CommandLineBuilder &word(std::string_view text);
    CommandLineBuilder &words(std::initializer_list<std::string_view> texts);
    // A required text argument in a positional slot.
    CommandLineBuilder &positionalText(std::string_view key);
    // A required integer argument in a positional slot.
    CommandLineBuilder &positionalInteger(std::string_view key);
    // A required text argument after an option word.
    CommandLineBuilder &requiredOption(std::string_view option, std::string_view key);
    // An option pair when the text argument gives a word.
    CommandLineBuilder &optionalText(std::string_view option, std::string_view key);
    // An option pair when the integer argument gives a word.
    CommandLineBuilder &optionalInteger(std::string_view option, std::string_view key);
    // The flag word alone when the argument is true.
    CommandLineBuilder &flag(std::string_view option, std::string_view key);
    // The option word and the compact JSON of a present, non-null argument.
    CommandLineBuilder &jsonOption(std::string_view option, std::string_view key);
    // A text argument as a bare positional word when present (not required).
    CommandLineBuilder &optionalPositionalText(std::string_view key);
    // No command line for these arguments, as for a missing required one.
    void decline() { m_missing = true; }

    // The vector (the program word first), nothing when a required argument was
    // missing, or the refusal of the first option-like positional value.
    std::expected<std::optional<ArgumentVector>, QuenlarkError> result();

private:
    CommandLineBuilder &positional(std::string_view key, std::optional<std::string> value);
    void addPositional(std::string_view key, std::string value);

    const nlohmann::json &m_args;
    ArgumentVector m_words;
    bool m_missing = false;
    std::optional<QuenlarkError> m_refusal;
};

} // namespace Quenlark
