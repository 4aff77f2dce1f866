#pragma once
// What a terminal runs: the given command line, else the user's shell as a
// login shell ('<shell>' -l), with the environment every child process gets
// (the login shell's variables and PATH). Quoting for a POSIX shell is shared
// by every command line the terminal side builds.

#include "process/DefaultShellPath.h"

#include <QString>

#include <optional>
#include <string>

namespace Quenlark {

// One word for a POSIX shell: single-quoted, each ' written '\''.
std::string shellQuoted(const std::string &word);
// The word as it is when it needs no quotes (letters, digits and -_./:=@%+,),
// else quoted.
std::string shellWord(const std::string &word);

// The command line of a new terminal: `command` when it has more than white
// space, else the shell quoted with " -l", else none (the library's default
// login shell).
std::optional<std::string> terminalCommandLine(const std::optional<QString> &command,
                                               const std::optional<std::string> &shell);

// The user's shell: the "settings.defaultShellPath" setting, the password
// database's shell, SHELL, then the built-in candidates.
std::optional<std::string> terminalDefaultShell();

// The environment of a terminal's child, for the default shell and our own
// environment as they are now (the login-shell capture is cached per shell
// and environment); blocks when it must capture (run it off the main thread).
Environment terminalChildEnvironment();

} // namespace Quenlark
