#pragma once
// WorkspaceServices: what terminal workspaces and their surface controllers
// reach besides their own state: the terminal services, the user's settings (the browser's search engine) and whether
// tmux sessions are created (not under tests). Handed down from the
// composition root through the session store. Main thread.

#include "terminal/TerminalServices.h"

namespace Quenlark {

class AppSettings;

struct WorkspaceServices {
    TerminalServices terminal;
    const AppSettings *settings = nullptr;
    // False while tmux sessions must not be created (user-interface tests,
    // unit-test runs); tests that drive a real tmux turn it on.
    bool createTmuxSessions = true;
};

} // namespace Quenlark
