#pragma once
// The environment of every child process: the user's login-shell environment,
// captured once per shell and base environment and cached, with SHELL set and PATH rebuilt from the
// application's tool directory, the captured PATH and the standard
// directories. Also finds executables along that PATH and runs short
// programs. Synchronous; any thread; never on the UI thread (the first capture
// may block for up to about 9 s).

#include "process/DefaultShellPath.h"

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// The standard directories appended to every child's PATH.
const std::vector<std::string> &defaultPathDirectories();

// The login shell of the current user in the password database.
std::optional<std::string> passwdLoginShell();

// The environment of this process as a map.
Environment processEnvironment();

// The application's own tool directory when it exists: QUENLARK_TOOLS_DIR
// (an absolute directory), else the "bin" directory beside the executable.
// Tests may replace it.
std::optional<std::string> applicationToolDirectory();
void setApplicationToolDirectory(std::optional<std::string> directory);
void useDefaultApplicationToolDirectory();

// The environment for a child process (see the file comment). An explicit
// absolute shell wins; a path prefix replaces the application tool directory.
// Never fails.
Environment childProcessEnvironment(const std::optional<std::string> &shell, const Environment &base,
                                    bool forceRefresh = false,
                                    const std::optional<std::vector<std::string>> &pathPrefix = std::nullopt);

// The cached login environment for the shell, captured on a miss (the base
// environment when the capture gives nothing), with SHELL set.
Environment loginShellEnvironment(const std::string &shell, const Environment &base, bool forceRefresh);

// Runs "shell -l -i -c env" and parses its output; the base environment on any
// failure (launch, 8 s time limit, non-zero exit, unreadable output).
Environment loadLoginShellEnvironment(const std::string &shell, const Environment &base);

// NAME=value lines; a line without "=" or starting with it is skipped; later
// lines replace earlier ones.
Environment parseEnvironmentOutput(const std::string &text);

// The absolute path of an executable: a name with "/" is checked alone; a bare
// name is looked up along PATH and then the extra directories.
std::optional<std::string> resolveExecutablePath(const std::string &name,
                                                 const std::optional<Environment> &environment = std::nullopt,
                                                 const std::vector<std::string> &extraDirectories = {});

struct ProcessRunResult {
    int status = 0;
    std::string stdoutText;
    std::string stderrText;
};

// Runs a program to its end with both outputs captured; status 127 and the
// launch error in stderrText when it cannot start. No time limit.
ProcessRunResult runProcessSync(const std::string &executablePath, const std::vector<std::string> &arguments,
                                const std::optional<Environment> &environment = std::nullopt);

// Empties the login-shell cache (tests).
void clearLoginShellCache();

} // namespace Quenlark
