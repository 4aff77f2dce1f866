#pragma once
// RuntimePTYHandle: one attached remote terminal as the terminal transport
// uses it. RuntimePTY is the implementation.

#include "bridge/QuenlarkRuntimeError.h"

#include <cstdint>
#include <expected>
#include <string_view>

namespace Quenlark {

class RuntimePTYHandle {
public:
    virtual ~RuntimePTYHandle() = default;
    // The number that tags this terminal's ptyData and ptyClosed events.
    virtual std::uint64_t handle() const = 0;
    virtual std::expected<void, QuenlarkRuntimeError> write(std::string_view bytes) = 0;
    virtual std::expected<void, QuenlarkRuntimeError> resize(std::uint16_t columns, std::uint16_t rows) = 0;
    virtual void detach() = 0;
};

} // namespace Quenlark
