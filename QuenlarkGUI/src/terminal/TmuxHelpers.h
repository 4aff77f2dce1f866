#pragma once
// tmux helpers: a private tmux server per key ("quenlark-" and 16 hex digits
// of the key's SHA-256) and a readable session name per key ("qlk-" and the
// key lower-cased, runs of other characters as one "-", at most 80
// characters), and the command lines that attach to, kill and capture such a
// session. Targets are exact ("=name"), and names are trimmed alike
// everywhere. Synchronous; any thread (the first use may wait for the login
// shell's environment).

#include "process/DefaultShellPath.h"
#include "terminal/TmuxControllerError.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// Where tmux is looked for after PATH.
const std::vector<std::string> &tmuxSearchDirectories();

std::string tmuxSocketName(const std::string &key);
std::string tmuxSessionName(const std::string &key);

// '<tmux>' -L '<socket>' attach-session -t '=<session>'; none without tmux or a name.
std::optional<std::string> tmuxAttachCommand(const std::optional<std::string> &socketName,
                                             const std::optional<std::string> &sessionName,
                                             const std::optional<Environment> &environment = std::nullopt);

// Kills the session; whatever happens is ignored.
void tmuxKillSession(const std::optional<std::string> &socketName, const std::optional<std::string> &sessionName,
                     const std::optional<Environment> &environment = std::nullopt);

// The pane's text from `lines` lines back in its history.
std::expected<std::string, TmuxControllerError>
tmuxCapturePane(const std::string &socketName, const std::string &sessionName, int lines,
                const std::optional<Environment> &environment = std::nullopt);

} // namespace Quenlark
