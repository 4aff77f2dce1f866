#pragma once
// LiveRunSessionRegistry: the keeper of each run's live-run
// session (its dev-tools client, store and last-log store), so a screen shown
// again for a run finds its tree and streams where it left them, and a pinned
// run keeps streaming in the background. A session is created on first
// request and ends only when closed. The composition root owns the process's
// one. Main thread only.

#include "devtools/DevToolsClient.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace Quenlark {

class QuenlarkClient;

class LiveRunSessionRegistry {
public:
    struct Session {
        std::shared_ptr<DevToolsClient> client;
        std::shared_ptr<DevToolsStore> store;
        std::shared_ptr<LastLogPerNodeStore> lastLogStore;
    };

    // The run's session, made over `gateway` when there is none. An empty run
    // id has no session: it gets an unconnected one that is not kept.
    Session session(const std::string &runId, QuenlarkClient *gateway);
    // Unpins the run and ends its session (store disconnected, last log stopped).
    void closeSession(const std::string &runId);

    const std::map<std::string, Session> &sessions() const { return m_sessions; }
    // Drops a session without closing it (the live run screen, for unpinned runs).
    void dropSession(const std::string &runId) { m_sessions.erase(runId); }
    std::set<std::string> pinnedRunTabs;

private:
    static Session makeSession(QuenlarkClient *gateway);
    std::map<std::string, Session> m_sessions;
};

} // namespace Quenlark
