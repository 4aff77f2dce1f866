#pragma once
// The per-surface steps every path that creates, restores, restarts or ends a
// terminal surface runs: the first attachment state of a daemon-backed
// terminal, the detached tmux session a tmux terminal attaches to, and ending
// a daemon session in the background.

#include "workspaces/WorkspaceSurface.h"

#include "process/DefaultShellPath.h"

#include <QFuture>

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class SessionController;

// The state a native terminal gets when it joins a workspace: restoring, it
// is pending unless it was saved unavailable without a session id (then that
// state stays, message and all); otherwise ready with a session id and
// pending without. None for any other surface.
std::optional<NativeTerminalAttachmentState> seededNativeAttachmentState(const WorkspaceSurface &surface,
                                                                         bool restoring);

// What creating a tmux terminal's detached session takes.
struct TmuxSessionSetup {
    std::string socketName;
    std::string sessionName;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> command;

    // "-L", socket, "new-session", "-d", "-s", session, then "-c" and the
    // directory when there is one, then the command as one argument when not
    // empty; no quoting, each item one argument.
    std::vector<std::string> arguments() const;
    friend bool operator==(const TmuxSessionSetup &, const TmuxSessionSetup &) = default;
};

// The setup of a tmux terminal surface (names and directory from the surface,
// else derived from the surface id and the workspace's directory); none for
// any other surface.
std::optional<TmuxSessionSetup> tmuxSessionSetup(const WorkspaceSurface &surface,
                                                 const std::optional<QString> &defaultWorkingDirectory);

// The environment tmux runs with: the child-process environment for the
// default shell, without test-only variables.
Environment tmuxSetupEnvironment();

// Runs tmux with the setup's arguments and waits for it; when tmux is missing
// or fails, logs the warning "tmux session setup failed" with the session
// name. Blocks the calling thread for one short tmux process.
void runTmuxSessionSetup(const TmuxSessionSetup &setup, const Environment &environment);

// For a workspace that is already live: on a worker thread, asks tmux
// whether each session exists ("has-session" on the exact name) and creates
// only the missing ones. The future ends when all are done.
QFuture<void> createMissingTmuxSessions(std::vector<TmuxSessionSetup> setups);

// Sends "session.terminate" for the id through the shared session
// controller, in the background, without starting a daemon; errors are dropped.
void terminateDaemonSession(SessionController &sessions, const QString &sessionId);

} // namespace Quenlark
