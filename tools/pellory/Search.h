#pragma once
// `pellory search`: hits of one scope for a query, matched without regard to
// case. Code hits come from the project's text files (a line with its number
// and the line after it as a snippet range; a file whose name alone matches,
// without a line); issue hits from the state's issues, optionally of one
// state; repository hits from the state's repository.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace pellory {

nlohmann::json searchResults(const std::string &scope, const std::string &query,
                             const std::optional<std::string> &issueState, const nlohmann::json &state,
                             const std::filesystem::path &project);

} // namespace pellory
