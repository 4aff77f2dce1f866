#pragma once
// The saved form of a window's open tabs: one JSON array of entries, run
// entries first ({"kind": "run", "runTab": {...}}), then terminal entries
// ({"kind": "terminal", "terminalTab": {...}}), compact, dates as milliseconds
// since 1970. Reading goes entry by entry: an entry that does not decode is
// set aside (its text and why) and the others still load, so one bad entry
// never costs the whole list. Also the seam to the file the lists live in.
// Pure apart from the storage; any thread.

#include "workspaces/RunTabRecords.h"
#include "workspaces/TerminalWorkspaceRecord.h"

#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

// Strings under string keys, as the application's session persistence file
// keeps them. `value` answers "[]" for a key it does not hold.
class SessionTabStorage {
public:
    virtual ~SessionTabStorage() = default;
    virtual std::string value(const std::string &key) = 0;
    // Writes atomically; on failure the old contents stay and the error says why.
    virtual std::expected<void, std::string> setValue(const std::string &key, const std::string &value) = 0;
};

struct PersistedSessionRead {
    std::vector<RunWorkspace> runTabs;
    std::vector<TerminalWorkspaceRecord> terminalTabs;
    // Entries (or the whole text, when it is no JSON array) that did not
    // decode, each with the error's description.
    struct Rejected {
        std::string text;
        std::string error;
    };
    std::vector<Rejected> rejected;
};

PersistedSessionRead readPersistedSessions(const std::string &text);
std::string writePersistedSessions(const std::vector<RunWorkspace> &runTabs,
                                   const std::vector<TerminalWorkspaceRecord> &terminalTabs);

// The key under which the texts of entries that did not load are kept, beside
// the key of the workspace's list.
std::string unreadableSessionsKey(const std::string &workspaceKey);

} // namespace Quenlark
