#pragma once
// RunInspectorHost: what the router shows for a run opened in the window. It
// asks the session registry it is handed for the run's live-run session (the
// one kept for that run id, else a new one) and builds the live run screen
// over it, with the host's actions passed through unchanged. It keeps no
// state: showing a run again hands the screen the same client and stores,
// with their stream, tree and last logs, until the run's tab is closed.
// Main thread only.

#include "liverun/LiveRunViewModel.h"

namespace Quenlark {

class RunInspectorHost {
public:
    RunInspectorHost(LiveRunSessionRegistry &registry, QuenlarkClient *quenlark, LiveRunHooks hooks,
                     LiveRunServices services);

    // A new live run screen of the run (and node), parented to `parent`.
    LiveRunViewModel *makeScreen(const QString &runId, const std::optional<QString> &nodeId, QObject *parent) const;

private:
    LiveRunSessionRegistry &m_registry;
    QuenlarkClient *m_quenlark;
    LiveRunHooks m_hooks;
    LiveRunServices m_services;
};

} // namespace Quenlark
