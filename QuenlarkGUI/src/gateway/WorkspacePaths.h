#pragma once
// Path helpers of the local road: joining without resolving "." and "..",
// the workspace normaliser, and the containment check for paths that come
// from outside (engine output, workflow sources, manifests, ticket ids), which
// must lie inside the workspace once links are followed.

#include "gateway/CallError.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// `directory` joined with `path` as path components, without a trailing "/";
// "." and ".." stay as they are. An empty path gives the directory.
std::string joinPathComponents(std::string_view directory, std::string_view path);

// The last path component ("a.b.tsx" of "/x/a.b.tsx").
std::string lastPathComponent(std::string_view path);
// The component without its last extension ("a.b" of "a.b.tsx").
std::string deletingPathExtension(std::string_view component);
// Everything before the last component ("/x" of "/x/a.tsx").
std::string deletingLastPathComponent(std::string_view path);

// An absolute, standardised path: blank gives the current directory, "~" is
// expanded, relative paths are taken from the current directory.
std::string resolveWorkspacePath(const std::optional<std::string> &path);

// `path` unchanged when, with links followed, it lies inside `root` (or is
// root itself); otherwise an api error naming both.
std::expected<std::string, CallError> requireInside(const std::string &path, const std::string &root);

} // namespace Quenlark
