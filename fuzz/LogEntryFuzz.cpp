// One line of app.log read as a log entry; an entry that reads is written
// back and must read again as the same entry.
#include "foundation/LogEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    if (auto entry = LogEntry::fromJSONLine(line)) {
        const auto again = LogEntry::fromJSONLine(entry->jsonLine());
        if (!again || !(*again == *entry))
            std::abort();
    }
    return 0;
}
