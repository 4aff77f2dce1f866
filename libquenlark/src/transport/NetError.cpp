#include "transport/NetError.h"

namespace quenlark::transport {

std::string_view netErrorName(NetError error) {
    switch (error) {
    case NetError::OutOfMemory: return "OutOfMemory";
    case NetError::IoError: return "IoError";
    case NetError::TimedOut: return "TimedOut";
    case NetError::Cancelled: return "Cancelled";
    case NetError::InsecureCredentials: return "InsecureCredentials";
    case NetError::InvalidHeaderValue: return "InvalidHeaderValue";
    case NetError::HttpMalformed: return "HttpMalformed";
    case NetError::ShortRead: return "ShortRead";
    case NetError::BodyTooLarge: return "BodyTooLarge";
    case NetError::Truncated: return "Truncated";
    case NetError::InvalidCharacter: return "InvalidCharacter";
    case NetError::Overflow: return "Overflow";
    case NetError::Unauthorized: return "Unauthorized";
    case NetError::Forbidden: return "Forbidden";
    case NetError::BadStatus: return "BadStatus";
    case NetError::MissingElectricHeader: return "MissingElectricHeader";
    case NetError::OffsetRegression: return "OffsetRegression";
    case NetError::JsonMalformed: return "JsonMalformed";
    case NetError::UnknownOperation: return "UnknownOperation";
    case NetError::UnknownActionKind: return "UnknownActionKind";
    case NetError::InvalidPayload: return "InvalidPayload";
    case NetError::MissingField: return "MissingField";
    case NetError::UnsupportedEncoding: return "UnsupportedEncoding";
    }
    return "IoError";
}

} // namespace quenlark::transport
