#pragma once
// Which shell terminals and child processes use: the configured setting
// "settings.defaultShellPath", the account's login shell, SHELL, then built-in
// candidates; the list of usable shells for the settings picker and the label
// of each. Pure apart from executable tests and the one settings read; any
// thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

using Environment = std::map<std::string, std::string>;

// The built-in candidates after the configured path, the login shell and
// SHELL. The first two are the Linux fallbacks (bash, then sh); the others stay
// listed so the picker offers them when installed.
const std::vector<std::string> &builtInShellCandidates();

// True when the path is absolute and names an executable regular file.
bool isExecutableFile(const std::string &path);

// The first usable of: configured path, login shell, SHELL, built-in
// candidates (each trimmed, "~" expanded, tried once); absent when none is.
std::optional<std::string>
resolveDefaultShellPath(const std::optional<std::string> &configuredPath, const Environment &environment,
                        const std::optional<std::string> &loginShell,
                        const std::function<bool(const std::string &)> &isUsable = isExecutableFile);

// Every usable candidate, in candidate order, without duplicates.
std::vector<std::string>
availableShellChoices(const std::optional<std::string> &configuredPath, const Environment &environment,
                      const std::optional<std::string> &loginShell,
                      const std::function<bool(const std::string &)> &isUsable = isExecutableFile);

// "zsh (/bin/zsh)"; the home directory prefix is written "~".
std::string shellDisplayLabel(const std::string &path, const std::optional<std::string> &homeDirectory = std::nullopt);

// The stored "settings.defaultShellPath" (absent when unset or when no
// application object exists to own the settings).
std::optional<std::string> storedDefaultShellPath();

// Replaces the settings read (tests); an empty function restores the default.
void setStoredDefaultShellPathReader(std::function<std::optional<std::string>()> reader);

} // namespace Quenlark
