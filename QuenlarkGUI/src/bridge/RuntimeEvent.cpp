/*
 * Turns the core's numeric event kind and borrowed C string into a RuntimeEvent that owns its
 * text.
 */
#include "bridge/RuntimeEvent.h"

namespace Quenlark {

RuntimeEvent RuntimeEvent::fromCore(std::uint32_t kind, const char *json) {
    RuntimeEvent event;
    std::optional<std::string> text;
    // A std::string can't be built from a null pointer, so null leaves the text absent.
    if (json)
        text = std::string(json);
    switch (kind) {
    // Returning here skips the assignment after the switch, so text passed with kinds 1 and 2 is
    // dropped.
    case 1: event.kind = Kind::authExpired; return event;
    case 2: event.kind = Kind::reconnect; return event;
    case 3: event.kind = Kind::shapeDelta; break;
    case 4: event.kind = Kind::writeAck; break;
    case 5: event.kind = Kind::ptyData; break;
    case 6: event.kind = Kind::ptyClosed; break;
    case 7: event.kind = Kind::shapeFailed; break;
    case 8: event.kind = Kind::shapeReset; break;
    case 9: event.kind = Kind::shapeSynced; break;
    default: event.kind = Kind::stateChanged; break;
    }
    event.text = std::move(text);
    return event;
}

} // namespace Quenlark
