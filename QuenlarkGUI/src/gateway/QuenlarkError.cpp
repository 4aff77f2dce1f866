/*
 * Turns an error's kind into the text for a reader: fixed wording, the HTTP status code, or the
 * message the error carries.
 */
#include "gateway/QuenlarkError.h"

namespace Quenlark {

std::string QuenlarkError::errorDescription() const {
    switch (m_kind) {
    case Kind::httpError: return "HTTP error " + std::to_string(m_statusCode);
    case Kind::api:
    case Kind::cli:
    case Kind::notAvailable: return m_message;
    case Kind::unauthorized: return "Unauthorized - check your API token";
    case Kind::notFound: return "Resource not found";
    case Kind::noWorkspace: return "No workspace ID configured";
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    return m_message;
}

} // namespace Quenlark
