#pragma once
// The command lines, argument vectors and environments the session store's
// terminal tabs start programs with: the attach command of a daemon-backed
// terminal, agent launch lines with the user's optional unsafe flags, the
// agent sessions that exist before a launch, a restored tab's tmux socket,
// ending a closed tab's tmux and daemon sessions, and the environment of a new
// daemon session. Every word that reaches a shell is quoted; nothing is put
// together by plain concatenation of outside text. Main thread unless noted.

#include "workspaces/WorkspaceSurface.h"

#include "process/DefaultShellPath.h"
#include "terminal/ExternalAgentKind.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Quenlark {

class AppSettings;
class SessionController;
struct TerminalWorkspaceRecord;

// '<client>' '<session id>' --socket '<socket>', each single quote inside a
// value written '"'"'. None for an absent or empty session id (white space
// counts as an id). The client and socket come from the overrides when given.
std::optional<QString> nativeTerminalCommand(const std::optional<QString> &sessionId,
                                             const std::optional<QString> &connectPathOverride = std::nullopt,
                                             const std::optional<QString> &socketPathOverride = std::nullopt);

// The attach client: a non-empty override as it is, else the session helper
// lookup (QUENLARK_SESSION_CONNECT among its places), else the bare name for
// the shell to find on PATH.
QString sessionConnectPath(const std::optional<QString> &override = std::nullopt);

// The agent line with the unsafe flags of its tool added when they apply:
// `unsafeFlags` when given, else "settings.externalAgentUnsafeFlagsEnabled".
// When they do not apply the line comes back untouched; otherwise trimmed.
QString externalAgentLaunchCommand(const QString &command, std::optional<bool> unsafeFlags,
                                   const AppSettings &settings);
QString externalAgentLaunchCommand(const QString &command, bool unsafeFlags);
// The line, plus " " and the flag unless one of its words is the flag.
QString appendFlagIfMissing(const QString &flag, const QString &command);

// The ids of the agent's session files already in its session directory.
QSet<QString> existingAgentSessionIds(ExternalAgentKind kind, const QString &workingDirectory);

// The tmux socket of a tab built from its record: none unless tmux; the
// record's trimmed name when not blank; else the name derived from the
// working directory.
std::optional<QString> restoredTmuxSocketName(TerminalBackend backend, const TerminalWorkspaceRecord *record,
                                              const QString &workingDirectory);

// Kills the tmux session of every terminal surface carrying both names
// (whatever its backend), one tmux process after another; blocks the caller.
void killTmuxSessions(const QList<WorkspaceSurface> &surfaces);
// Sends "session.terminate" for every native terminal surface with a session
// id, in the background; errors are dropped.
void terminateNativeSessions(SessionController &sessions, const QList<WorkspaceSurface> &surfaces);

// The environment of a new daemon session: the base (else the child-process
// environment for the shell), TERM=xterm-256color, COLORTERM=truecolor, SHELL
// the chosen shell, TERM_PROGRAM "Quenlark" unless set to something not blank,
// and no QUENLARK_E2E_* test variables. The shell: `shell` when given, else
// the default shell rule, else the login shell, SHELL, /bin/bash, /bin/sh.
// May capture the login shell's environment: call it off the main thread.
Environment terminalSessionEnvironment(const std::optional<Environment> &base = std::nullopt,
                                       const std::optional<std::string> &shell = std::nullopt);
// The shell part of the rule above.
std::string terminalSessionShell(const std::optional<std::string> &shell = std::nullopt);

// The environment minus the variables only end-to-end tests set.
Environment withoutTestVariables(Environment environment);

} // namespace Quenlark
