/*
 * Maps a failure code to its bare name through a switch without a default case, so compilers that
 * warn about unhandled enumerators can point at a name left out here.
 */
#include "base/CoreError.h"

namespace quenlark::core {

std::string_view coreErrorName(CoreError error) {
    switch (error) {
    case CoreError::FeatureFlagDisabled: return "FeatureFlagDisabled";
    case CoreError::AlreadyClosed: return "AlreadyClosed";
    case CoreError::AuthExpired: return "AuthExpired";
    case CoreError::TransportError: return "TransportError";
    case CoreError::CacheError: return "CacheError";
    case CoreError::UnknownShape: return "UnknownShape";
    case CoreError::Sqlite: return "Sqlite";
    case CoreError::OutOfMemory: return "OutOfMemory";
    case CoreError::InvalidArgument: return "InvalidArgument";
    case CoreError::NoSpaceLeft: return "NoSpaceLeft";
    }
    // Reached only by a value outside the enumeration.
    return "Unknown";
}

} // namespace quenlark::core
