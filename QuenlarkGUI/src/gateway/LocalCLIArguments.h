#pragma once
// The command-line table: the gateway's whole vocabulary toward the engine
// tool `quenlark` and the hosted-repository tool `pellory`. Maps a method name
// and its argument object to an argument vector (the program word first), or
// to nothing when the method has no command line or lacks a required argument.
// Pure; reads nothing but its inputs.

#include "gateway/QuenlarkError.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

using ArgumentVector = std::vector<std::string>;

// The vector for the method, nothing when the table has none, or an error when
// a value bound for a positional slot begins with "-" (the tool would read it
// as an option; no process is started for such a call).
std::expected<std::optional<ArgumentVector>, QuenlarkError> localCLIArguments(std::string_view method,
                                                                              const nlohmann::json &args,
                                                                              const std::string &quenlarkBin,
                                                                              const std::string &pelloryBin);

} // namespace Quenlark
