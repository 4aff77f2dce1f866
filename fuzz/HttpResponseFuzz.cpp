// A server's response bytes: the head and body parser, and chunked decoding of
// the same bytes taken as a body.
#include "transport/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    using namespace quenlark::transport;
    if (auto response = readResponse(bytes)) {
        // A parsed body never outgrows the bytes it came from.
        if (response->body.size() > bytes.size())
            std::abort();
        (void)findHeader(*response, "content-type");
    }
    if (auto body = decodeChunked(bytes); body && body->size() > bytes.size())
        std::abort();
    return 0;
}
