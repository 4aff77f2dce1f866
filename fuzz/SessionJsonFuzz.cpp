// A request line to the session daemon. A line that parses is written back
// as compact JSON, and that text must parse to the same text again.
#include "JsonValue.h"
#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::session;
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    (void)protocol::isBlankLine(line);
    if (auto request = protocol::parseRequest(line))
        (void)request->params();
    if (auto value = parseJson(line)) {
        const std::string text = jsonText(*value);
        auto again = parseJson(text);
        if (!again || jsonText(*again) != text)
            std::abort();
    }
    return 0;
}
