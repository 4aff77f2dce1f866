#pragma once
// RuntimeEvent: one event of a core session as the application sees it. The
// core raises events on its tick thread; the text is our own copy.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

struct RuntimeEvent {
    enum class Kind {
        stateChanged,
        shapeDelta,
        writeAck,
        ptyData,
        ptyClosed,
        authExpired,
        reconnect,
        shapeFailed,
        shapeReset,
        shapeSynced
    };

    Kind kind = Kind::stateChanged;
    // The event's JSON text; absent when the core passed none, and always
    // absent for authExpired and reconnect.
    std::optional<std::string> text;

    // Maps the core's numeric kind (1 auth expired, 2 reconnected, 3 shape
    // delta, 4 write ack, 5 terminal data, 6 terminal closed, 7 shape failed,
    // 8 shape reset, 9 shape synced, anything else stateChanged) and copies the text.
    static RuntimeEvent fromCore(std::uint32_t kind, const char *json);
};

} // namespace Quenlark
