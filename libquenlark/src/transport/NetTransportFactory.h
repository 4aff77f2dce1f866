// Creation of the network transport, the session's default transport.
#pragma once

#include "base/CoreError.h"
#include "base/Endpoint.h"
#include "transport/Transport.h"

#include <functional>
#include <memory>
#include <string>

namespace quenlark::transport {

// Returns a fresh copy of the current bearer token, or AuthExpired when the
// application has none, or OutOfMemory. Called on the transport's threads.
using BearerHook = std::function<core::CoreResult<std::string>()>;

// Creates the network transport for a session's endpoints.
core::CoreResult<std::unique_ptr<Transport>> createNetTransport(const core::Endpoints &endpoints, BearerHook bearer);

} // namespace quenlark::transport
