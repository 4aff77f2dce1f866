// The application's readers of terminal replies (first byte: which): a
// session daemon's JSON-RPC reply line (its result, and a session-info
// object or list in it), and the core's remote-terminal event payload.
#include "terminal/RuntimePTYEnvelope.h"
#include "terminal/SessionConnection.h"
#include "terminal/SessionInfo.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        (void)SessionConnection::decodeVoid(text);
        const auto result = SessionConnection::decodeResult(text);
        if (!result)
            break;
        std::string why;
        if (result->is_array()) {
            for (const auto &item : *result)
                (void)SessionInfo::decode(item, why);
        } else if (auto info = SessionInfo::decode(*result, why)) {
            // What was read is written back and reads the same.
            std::string again;
            if (SessionInfo::decode(info->encode(), again) != info)
                std::abort();
        }
        break;
    }
    case 1:
    case 2: {
        const auto envelope = decodeRuntimePTYEnvelope(text, data[0] % 3 == 2);
        if (envelope && envelope->bytes && envelope->bytes->size() > text.size())
            std::abort();
        break;
    }
    }
    return 0;
}
