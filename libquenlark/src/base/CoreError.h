// The fixed failure names of the core library and the result type that carries them.
#pragma once

#include <expected>
#include <string_view>

namespace quenlark::core {

// Every failure inside the core carries one of these names; messages spell
// them as "error." followed by the name.
enum class CoreError {
    FeatureFlagDisabled,
    AlreadyClosed,
    AuthExpired,
    TransportError,
    CacheError,
    UnknownShape,
    Sqlite,
    OutOfMemory,
    InvalidArgument,
    NoSpaceLeft,
};

// The bare name of an error ("OutOfMemory"), static storage.
std::string_view coreErrorName(CoreError error);

template <typename T> using CoreResult = std::expected<T, CoreError>;

} // namespace quenlark::core
