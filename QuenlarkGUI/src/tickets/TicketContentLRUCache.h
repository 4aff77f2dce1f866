#pragma once
// TicketContentLRUCache: the full texts of the tickets seen last, a plain
// value. Ids in `recentIds` are most recently used first, each once, and are
// exactly the keys of `ticketsById`; a store evicts from the back past
// `capacity`. Reading `ticketsById` changes no recency.

#include "models/Ticket.h"

#include <map>
#include <string>
#include <vector>

namespace Quenlark {

struct TicketContentLRUCache {
    int capacity = 32;
    std::map<std::string, Ticket> ticketsById;
    std::vector<std::string> recentIds;

    // Stores the ticket under its id as the most recent one.
    void store(const Ticket &ticket);
    // Moves the id to the front.
    void touch(const std::string &id);
    void remove(const std::string &id);
    // The cached ticket without touching it; null when absent.
    const Ticket *find(const std::string &id) const;
};

} // namespace Quenlark
