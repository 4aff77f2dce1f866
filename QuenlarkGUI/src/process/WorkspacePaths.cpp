/*
 * Handles paths as text: the small helpers join, split and strip components, and the last function
 * turns an optional text into one absolute form. Only resolveWorkspacePath consults the process,
 * reading its working directory, HOME and the user database. No symbolic link is followed, so ".."
 * is resolved by spelling alone. Where trailing slashes are dropped, a lone "/" is kept as the
 * root.
 */
#include "process/WorkspacePaths.h"

#include "foundation/GatewayJson.h"

#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Quenlark {

// Copies the path piece by piece between slashes, so repeated, leading and trailing slashes
// vanish: "/a/" with "/b//c/" gives "/a/b/c". An empty directory acts like the root, "x" becoming
// "/x".
std::string joinPathComponents(std::string_view directory, std::string_view path) {
    std::string joined(directory);
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    std::size_t start = 0;
    while (start < path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > start) {
            if (joined.empty() || joined.back() != '/')
                joined += '/';
            joined.append(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return joined;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // Answered before the split, which would leave an empty name for the root.
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingPathExtension(std::string_view component) {
    const auto dot = component.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".profile" comes back whole.
    if (dot == std::string_view::npos || dot == 0)
        return std::string(component);
    return std::string(component.substr(0, dot));
}

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string resolveWorkspacePath(const std::optional<std::string> &path) {
    std::error_code error;
    const std::string current = fs::current_path(error).string();
    std::string text = path ? trimmed(*path) : std::string();
    if (text.empty())
        return current;
    // Only "~" alone or before a slash is expanded; "~bob/x" is treated as a relative path.
    if (text.front() == '~' && (text.size() == 1 || text[1] == '/')) {
        const char *home = ::getenv("HOME");
        std::string homeDirectory = home ? home : "";
        if (homeDirectory.empty()) {
            if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
                homeDirectory = entry->pw_dir;
        }
        text = homeDirectory + text.substr(1);
    }
    fs::path absolute = text.front() == '/' ? fs::path(text) : fs::path(current) / text;
    std::string normal = absolute.lexically_normal().string();
    // Normalising can leave a trailing slash, as when "/a/b/.." becomes "/a/".
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace Quenlark
