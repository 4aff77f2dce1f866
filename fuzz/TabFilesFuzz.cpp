// The tab and recents files read at start (first byte: which): a window's
// saved tab list (entry by entry, the good ones written back and read again)
// and the recent workspaces' stored list.
#include "shell/WorkspaceRecents.h"
#include "workspaces/PersistedSessions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const char *text = reinterpret_cast<const char *>(data) + 1;
    if (data[0] & 1) {
        const QByteArray stored(text, qsizetype(size - 1));
        const RecentWorkspaces recents = decodeRecentWorkspaces(stored);
        if (!recents.empty() && decodeRecentWorkspaces(encodeRecentWorkspaces(recents)).size() != recents.size())
            std::abort();
        return 0;
    }
    const PersistedSessionRead read = readPersistedSessions(std::string(text, size - 1));
    const PersistedSessionRead again = readPersistedSessions(writePersistedSessions(read.runTabs, read.terminalTabs));
    if (again.runTabs.size() != read.runTabs.size() || again.terminalTabs.size() != read.terminalTabs.size() ||
        !again.rejected.empty())
        std::abort();
    return 0;
}
