// The attach client's reading of the daemon's reply line.
#include "AttachClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::connect;
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    const AttachOutcome outcome = readAttachReply(reply);
    // The replay is decoded from a part of the reply: never longer than it.
    if (outcome.replay.size() > reply.size())
        std::abort();
    return 0;
}
