#pragma once
// NeovimSession: running `nvim` on one file in a registered terminal, for the
// editors that offer Neovim mode. Finds the program, builds its command line,
// starts a registered terminal ahead of display and tears one down so that
// Neovim can keep a modified buffer in its swap file. Main thread, except
// findNeovim (see there).

#include "process/DefaultShellPath.h"
#include "terminal/TerminalServices.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace Quenlark {

class TerminalView;

// Where `nvim` is looked for after PATH, in order.
const std::vector<std::string> &neovimSearchDirectories();

// The absolute path of `nvim` along the environment's PATH, then the search
// directories.
std::optional<std::string> findNeovim(const Environment &environment);
// The same over the terminals' child environment; the first call captures the
// login shell's environment and blocks, so call it off the main thread.
std::optional<std::string> findNeovim();

// One word for /bin/sh: wrapped in single quotes, each single quote inside
// written as '"'"'. Nothing else is escaped.
std::string neovimQuoted(const std::string &text);
// The quoted program, a space and the quoted file.
std::string neovimCommandLine(const std::string &neovimPath, const std::string &filePath);

// Starts a terminal running `command` in `workingDirectory` and registers it
// under the session id without showing it. Nothing happens when the host shows
// placeholders (UI tests) or has no library app, or when a terminal is already
// registered under the id. True when one was started.
bool prewarmNeovimTerminal(const TerminalServices &services, const QString &sessionId, const QString &command,
                           const QString &workingDirectory);

// Takes the terminal registered under the session id out of the registry
// (clearing the focused id when it is this one), hangs its program up and
// gives it `grace` to exit by itself (Neovim then preserves a modified
// buffer in its swap file) before the terminal is freed, which kills what is
// left. Nothing happens without a registered terminal. The host's shutdown
// frees it at once.
void tearDownNeovimTerminal(const TerminalServices &services, const QString &sessionId,
                            std::chrono::milliseconds grace = std::chrono::seconds(3));

// Hands a screen's Neovim terminal view the services and a close callback.
// `closed` gets the view's session id on `context`, after the terminal's own
// callback has returned (the close may free the view), and never once
// `context` is gone.
void hostNeovimTerminal(TerminalView *terminal, const TerminalServices &services, QObject *context,
                        std::function<void(const QString &sessionId)> closed);

} // namespace Quenlark
