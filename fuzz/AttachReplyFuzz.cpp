// The attach client's reading of the daemon's reply line.
#include "AttachClient.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::connect;
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    (void)findJsonField(reply, "error");
    (void)replayFromAttach(reply);
    return 0;
}
