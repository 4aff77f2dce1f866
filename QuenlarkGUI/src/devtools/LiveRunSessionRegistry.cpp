/*
 * Builds and caches one set of client, store and last-log store per run id, handing out copies
 * that share the same objects.
 */
#include "devtools/LiveRunSessionRegistry.h"

#include "gateway/QuenlarkClient.h"

namespace Quenlark {

LiveRunSessionRegistry::Session LiveRunSessionRegistry::makeSession(QuenlarkClient *gateway) {
    Session session;
    session.client = std::make_shared<DevToolsClient>(gateway);
    session.store = std::make_shared<DevToolsStore>(session.client);
    auto chat = std::make_shared<QuenlarkChatProvider>(gateway);
    session.lastLogStore = std::make_shared<LastLogPerNodeStore>(chat, chat);
    return session;
}

LiveRunSessionRegistry::Session LiveRunSessionRegistry::session(const std::string &runId, QuenlarkClient *gateway) {
    if (runId.empty())
        return makeSession(gateway);
    if (const auto it = m_sessions.find(runId); it != m_sessions.end())
        return it->second;
    return m_sessions.emplace(runId, makeSession(gateway)).first->second;
}

void LiveRunSessionRegistry::closeSession(const std::string &runId) {
    if (runId.empty())
        return;
    pinnedRunTabs.erase(runId);
    const auto it = m_sessions.find(runId);
    if (it == m_sessions.end())
        return;
    // This copy keeps the stores alive past the erase. Erasing first means that a lookup made
    // while they shut down no longer finds the closing session.
    const Session session = it->second;
    m_sessions.erase(it);
    session.store->disconnect();
    session.lastLogStore->stop();
}

} // namespace Quenlark
