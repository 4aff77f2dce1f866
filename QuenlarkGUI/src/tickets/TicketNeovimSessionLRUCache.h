#pragma once
// The Neovim sessions of the tickets screen as plain values: a session names
// the ticket, the terminal's session id, the command line and the folder it
// runs in; the cache keeps at most `capacity` of them, most recently used
// first, and hands back every session it drops so the caller can tear its
// terminal down. fnv1a64Hex and ticketNeovimSessionId make the session id,
// stable across launches for the same ticket, command and folder.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// 64-bit FNV-1a of the UTF-8 bytes, lowercase hexadecimal without leading zeros.
std::string fnv1a64Hex(const std::string &text);

// "ticket-nvim-" and the hashes of the ticket id, the command and the folder,
// joined by "-".
std::string ticketNeovimSessionId(const std::string &ticketId, const std::string &command,
                                  const std::string &workingDirectory);

struct TicketNeovimSession {
    std::string ticketId;
    std::string sessionId;
    std::string command;
    std::string workingDirectory;
    friend bool operator==(const TicketNeovimSession &, const TicketNeovimSession &) = default;
};

struct TicketNeovimSessionLRUCache {
    struct UpsertResult {
        TicketNeovimSession session;
        std::vector<TicketNeovimSession> evicted;
    };

    int capacity = 6;
    std::map<std::string, TicketNeovimSession> sessionsByTicketId;
    std::vector<std::string> recentTicketIds;

    // Stores the ticket's session as the most recent one; an older session of
    // the ticket with another id, and what falls off the back, are evicted.
    UpsertResult upsert(const std::string &ticketId, const std::string &command, const std::string &workingDirectory);
    void touch(const std::string &ticketId);
    // Removes the ticket's session and returns it.
    std::optional<TicketNeovimSession> remove(const std::string &ticketId);
    // Drops ids past the capacity from the back; returns their sessions.
    std::vector<TicketNeovimSession> evictOverflow();
    const TicketNeovimSession *find(const std::string &ticketId) const;
};

} // namespace Quenlark
