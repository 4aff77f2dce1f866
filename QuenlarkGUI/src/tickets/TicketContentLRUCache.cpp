/*
 * Keeps tickets in a map for lookup and their ids in a vector for recency; storing updates both,
 * then evicts.
 */
#include "tickets/TicketContentLRUCache.h"

#include <algorithm>

namespace Quenlark {

void TicketContentLRUCache::store(const Ticket &ticket) {
    ticketsById[ticket.id] = ticket;
    touch(ticket.id);
    // A capacity of zero or less evicts even the ticket just stored.
    while (static_cast<int>(recentIds.size()) > std::max(capacity, 0)) {
        // The map entry goes first, while the id is still there to name it.
        ticketsById.erase(recentIds.back());
        recentIds.pop_back();
    }
}

void TicketContentLRUCache::touch(const std::string &id) {
    std::erase(recentIds, id);
    recentIds.insert(recentIds.begin(), id);
}

void TicketContentLRUCache::remove(const std::string &id) {
    std::erase(recentIds, id);
    ticketsById.erase(id);
}

const Ticket *TicketContentLRUCache::find(const std::string &id) const {
    const auto it = ticketsById.find(id);
    return it == ticketsById.end() ? nullptr : &it->second;
}

} // namespace Quenlark
