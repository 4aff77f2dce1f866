/*
 * Escapes bytes into a quoted JSON string, walking the input once and copying stretches without
 * escapes whole.
 */
#include "base/JsonString.h"

namespace quenlark::core {

void appendJsonString(std::string &out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    // Copy unescaped runs in one append; most texts have few escapes.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that bytes from 0x80 compare above 0x20; as negative signed chars they
        // would be taken for control bytes.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(bytes.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(bytes.data() + runStart, bytes.size() - runStart);
    out.push_back('"');
}

} // namespace quenlark::core
