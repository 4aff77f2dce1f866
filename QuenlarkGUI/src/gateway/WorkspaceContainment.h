#pragma once
// The containment check for paths that come from outside (engine output,
// workflow sources, manifests, ticket ids): they must lie inside the
// workspace once links are followed.

#include "gateway/CallError.h"

#include <expected>
#include <string>

namespace Quenlark {

// `path` unchanged when, with links followed, it lies inside `root` (or is
// root itself); otherwise an api error naming both.
std::expected<std::string, CallError> requireInside(const std::string &path, const std::string &root);

} // namespace Quenlark
