// Until the network transport is part of the library, a session that is not on
// the memory transport cannot be created: connect fails with TransportError
// rather than pretending to sync.
#include "transport/NetTransportFactory.h"

namespace quenlark::transport {

core::CoreResult<std::unique_ptr<Transport>> createNetTransport(const core::Endpoints &, BearerHook)
{
    return std::unexpected(core::CoreError::TransportError);
}

} // namespace quenlark::transport
