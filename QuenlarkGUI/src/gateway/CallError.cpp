#include "gateway/CallError.h"

namespace Quenlark {

bool CallError::is(QuenlarkError::Kind kind) const {
    const auto *error = quenlarkError();
    return error && error->kind() == kind;
}

std::string CallError::description() const {
    if (const auto *error = quenlarkError())
        return error->errorDescription();
    if (const auto *error = remoteWriteError())
        return error->description();
    return std::get<ServiceError>(m_error).message;
}

} // namespace Quenlark
