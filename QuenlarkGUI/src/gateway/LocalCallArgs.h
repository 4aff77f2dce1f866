#pragma once
// The call context handed to the local dispatcher and the readers of its
// argument object, shared by the dispatcher, the command-line table and the
// project-file methods. A JSON null argument reads like an absent key.

#include "gateway/CallError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

class CancelToken;

// One call of the local road: method name, argument JSON text, working
// directory and the two program words of its command lines.
struct LocalClientCallContext {
    std::string method;
    std::string argsJSON;
    std::string cwd;
    std::string quenlarkBin = "quenlark";
    std::string pelloryBin = "pellory";
    // Cancels the call's child when its client goes (reads only); may be null.
    std::shared_ptr<const CancelToken> cancel = {};
};

// The argument text as an object: blank text is "{}", a JSON value that is not
// an object gives an empty object, text that is not JSON is the reader's error.
std::expected<nlohmann::json, CallError> parseLocalCallArgs(std::string_view argsJSON);

// A string unchanged; a number (booleans count as numbers: true gives "1") as
// its decimal text; anything else absent.
std::optional<std::string> argString(const nlohmann::json &args, std::string_view key);

// A boolean; a number, true when non-zero; a string, true for "true", "1" or
// "yes" in any letter case, else false; anything else absent.
std::optional<bool> argBool(const nlohmann::json &args, std::string_view key);

// An integral number as decimal digits, a fractional number as its text, or a
// string holding a signed 64-bit decimal integer, unchanged ("+7", "007").
std::optional<std::string> argIntegerText(const nlohmann::json &args, std::string_view key);

// The member under `key` unless it is absent or null.
const nlohmann::json *argValue(const nlohmann::json &args, std::string_view key);

// The decimal text of a JSON number (integral values as integer digits).
std::string jsonNumberText(const nlohmann::json &number);

} // namespace Quenlark
