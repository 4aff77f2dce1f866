// A shape response body: the message array and the keys of its rows.
#include "shape/ShapeMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::shape;
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    std::string text(body); // rewritten in place
    if (auto messages = parseShapeMessages(text)) {
        for (const auto &message : *messages)
            (void)primaryKeyOf(message.key);
    }
    (void)primaryKeyOf(body);
    return 0;
}
