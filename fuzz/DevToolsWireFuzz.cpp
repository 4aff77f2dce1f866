// The dev-tools wire model: one event of the dev-tools stream (a snapshot, a
// delta or a gap resync) decoded and written back; the same JSON also read
// as a delta operation, a node tree (searched by id) and a task's info.
#include "devtools/DevToolsEvent.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    const auto dump = [](const nlohmann::json &value) {
        (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (auto event = DevToolsEvent::decode(json)) {
        (void)event->sequenceNumber();
        dump(event->encode());
    }
    if (auto op = DevToolsDeltaOp::decode(json))
        dump(op->encode());
    if (auto node = DevToolsNode::decode(json)) {
        dump((*node)->encode());
        (void)(*node)->find(1);
        (void)(*node)->parent(1);
        (void)(*node)->removeDescendant(1);
    }
    if (auto task = DevToolsTaskInfo::decode(json))
        dump(task->encode());
    return 0;
}
