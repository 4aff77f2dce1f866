#include "transport/NetError.h"

#include <netdb.h>

namespace quenlark::transport {

std::string_view netErrorName(NetError error) {
    switch (error) {
    case NetError::OutOfMemory: return "OutOfMemory";
    case NetError::IoError: return "IoError";
    case NetError::UnknownHostName: return "UnknownHostName";
    case NetError::TemporaryNameServerFailure: return "TemporaryNameServerFailure";
    case NetError::NameServerFailure: return "NameServerFailure";
    case NetError::HostLacksNetworkAddresses: return "HostLacksNetworkAddresses";
    case NetError::ServiceUnavailable: return "ServiceUnavailable";
    case NetError::AddressFamilyNotSupported: return "AddressFamilyNotSupported";
    case NetError::ConnectionRefused: return "ConnectionRefused";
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

NetError resolverFailure(int eaiCode) {
    switch (eaiCode) {
    case EAI_NONAME: return NetError::UnknownHostName;
    case EAI_AGAIN: return NetError::TemporaryNameServerFailure;
    case EAI_FAIL: return NetError::NameServerFailure;
#ifdef EAI_NODATA
    case EAI_NODATA: return NetError::HostLacksNetworkAddresses;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return NetError::HostLacksNetworkAddresses;
#endif
    case EAI_SERVICE: return NetError::ServiceUnavailable;
    case EAI_FAMILY: return NetError::AddressFamilyNotSupported;
    case EAI_MEMORY: return NetError::OutOfMemory;
    default: return NetError::IoError;
    }
}

} // namespace quenlark::transport
