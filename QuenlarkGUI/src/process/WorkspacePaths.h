#pragma once
// Path helpers: joining without resolving "." and "..", the last component,
// and the workspace normaliser. Pure; any thread.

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

} // namespace Quenlark
