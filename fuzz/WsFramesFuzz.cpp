// A WebSocket server's frames: the reader fed in pieces whose sizes come from
// the input's first byte, every message and control frame drained.
#include "transport/WsFrameReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::transport;
    if (size == 0)
        return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    WsFrameReader reader(64 * 1024, 256 * 1024);
    bool useTail = (data[0] & 1) != 0;
    while (!bytes.empty()) {
        const size_t n = std::min(piece, bytes.size());
        if (useTail) {
            char *tail = reader.reserveTail(n + 7);
            std::memcpy(tail, bytes.data(), n);
            reader.commitTail(n);
        } else {
            reader.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
        for (;;) {
            auto message = reader.next();
            if (!message)
                return 0; // errors are final
            if (!*message)
                break;
            if ((*message)->payload.size() > 256 * 1024)
                std::abort();
        }
    }
    return 0;
}
