#include "tickets/TicketNeovimSessionLRUCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Quenlark {

std::string fnv1a64Hex(const std::string &text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(hash));
    return buffer;
}

std::string ticketNeovimSessionId(const std::string &ticketId, const std::string &command,
                                  const std::string &workingDirectory) {
    return "ticket-nvim-" + fnv1a64Hex(ticketId) + "-" + fnv1a64Hex(command) + "-" + fnv1a64Hex(workingDirectory);
}

TicketNeovimSessionLRUCache::UpsertResult TicketNeovimSessionLRUCache::upsert(const std::string &ticketId,
                                                                              const std::string &command,
                                                                              const std::string &workingDirectory) {
    UpsertResult result{
        {ticketId, ticketNeovimSessionId(ticketId, command, workingDirectory), command, workingDirectory}, {}};
    if (const auto *old = find(ticketId); old && old->sessionId != result.session.sessionId)
        result.evicted.push_back(*old);
    sessionsByTicketId[ticketId] = result.session;
    touch(ticketId);
    for (auto &session : evictOverflow())
        result.evicted.push_back(std::move(session));
    return result;
}

void TicketNeovimSessionLRUCache::touch(const std::string &ticketId) {
    std::erase(recentTicketIds, ticketId);
    recentTicketIds.insert(recentTicketIds.begin(), ticketId);
}

std::optional<TicketNeovimSession> TicketNeovimSessionLRUCache::remove(const std::string &ticketId) {
    std::erase(recentTicketIds, ticketId);
    const auto it = sessionsByTicketId.find(ticketId);
    if (it == sessionsByTicketId.end())
        return std::nullopt;
    TicketNeovimSession session = std::move(it->second);
    sessionsByTicketId.erase(it);
    return session;
}

std::vector<TicketNeovimSession> TicketNeovimSessionLRUCache::evictOverflow() {
    std::vector<TicketNeovimSession> evicted;
    while (static_cast<int>(recentTicketIds.size()) > std::max(capacity, 0)) {
        const std::string id = recentTicketIds.back();
        recentTicketIds.pop_back();
        if (const auto it = sessionsByTicketId.find(id); it != sessionsByTicketId.end()) {
            evicted.push_back(std::move(it->second));
            sessionsByTicketId.erase(it);
        }
    }
    return evicted;
}

const TicketNeovimSession *TicketNeovimSessionLRUCache::find(const std::string &ticketId) const {
    const auto it = sessionsByTicketId.find(ticketId);
    return it == sessionsByTicketId.end() ? nullptr : &it->second;
}

} // namespace Quenlark
