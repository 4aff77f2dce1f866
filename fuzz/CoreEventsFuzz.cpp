// The core library's event texts: a terminal output or exit event read by
// the event scanner, and the same bytes repaired as UTF-8.
#include "bridge/EventText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (auto event = PtyEventText::parse(text))
        (void)repairedUtf8(event->bytes);
    (void)repairedUtf8(text);
    return 0;
}
