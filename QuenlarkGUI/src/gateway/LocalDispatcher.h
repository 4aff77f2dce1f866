#pragma once
// LocalDispatcher: the seam between QuenlarkClient and whatever answers its
// calls. The local implementation (LocalClientDispatcher) serves test hooks
// and project files in process and runs engine command lines; tests and the
// remote road can put their own implementation in its place. Implementations
// are called from the gateway's thread pool (asynchronous path) and from the
// caller's thread (synchronous and stream paths), concurrently.

#include "gateway/CallError.h"
#include "gateway/LocalCallArgs.h"
#include "gateway/QuenlarkEvent.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace Quenlark {

class LocalDispatcher {
public:
    virtual ~LocalDispatcher() = default;

    // The reply bytes of one call, or its error. May block (child processes).
    virtual std::expected<std::string, CallError> perform(const LocalClientCallContext &context) = 0;

    // The event stream of a stream method.
    virtual std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
    openEventStream(std::string_view method, std::string_view argsJSON) = 0;

    // The same with the whole call context (the working directory too); the
    // client opens streams through this one.
    virtual std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
    openEventStream(const LocalClientCallContext &context) {
        return openEventStream(context.method, context.argsJSON);
    }
};

} // namespace Quenlark
