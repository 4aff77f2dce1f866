// A shape response body: the message array and the keys of its rows; the same
// body parsed as it arrives (in steps of 1 to 32 bytes, the step taken from
// the first byte, e.g. a tab for 10 or a space for 1) must give what the whole
// body gives.
#include "shape/ShapeMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

bool sameMessage(const quenlark::shape::ShapeMessage &a, const quenlark::shape::ShapeMessage &b) {
    return a.kind == b.kind && a.key == b.key && a.rowText == b.rowText && a.hasKey == b.hasKey &&
           a.hasValue == b.hasValue;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quenlark::shape;
    const std::string_view body(reinterpret_cast<const char *>(data), size);
    std::string text(body); // rewritten in place
    if (auto messages = parseShapeMessages(text)) {
        for (const auto &message : *messages)
            (void)primaryKeyOf(message.key);
    }
    (void)primaryKeyOf(body);

    std::string whole(body), arriving(body), wholeRepaired, arrivingRepaired;
    const auto expected = parseShapeMessages(std::span<char>(whole), wholeRepaired);
    ShapeBodyParser parser;
    const size_t step = size == 0 ? 1 : static_cast<size_t>(data[0] % 32) + 1;
    for (size_t arrived = step; arrived < size; arrived += step) {
        parser.advance(arriving.data(), arrived);
        if (parser.parsedBytes() > arrived)
            std::abort();
    }
    const auto got = parser.finish(arriving.data(), arriving.size(), arrivingRepaired);
    if (expected.has_value() != got.has_value())
        std::abort();
    if (!expected) {
        if (expected.error() != got.error())
            std::abort();
        return 0;
    }
    if (expected->size() != got->size())
        std::abort();
    for (size_t i = 0; i < expected->size(); ++i)
        if (!sameMessage((*expected)[i], (*got)[i]))
            std::abort();
    return 0;
}
