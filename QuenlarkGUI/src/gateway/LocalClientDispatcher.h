#pragma once
// The local road of every gateway call: test hooks ("mockResult", "mock" with
// "result", "result_json", "error"), then the method's row of the command table
// (answered in process, or by its command line run by the command runner and
// its output normalised); any other method is not available without the
// runtime. Keeps no state.

#include "gateway/LocalDispatcher.h"

namespace Quenlark {

// The dispatch itself; blocking while a child process runs.
std::expected<std::string, CallError> performLocalClientCall(const LocalClientCallContext &context);

class LocalClientDispatcher final : public LocalDispatcher {
public:
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        return Quenlark::performLocalClientCall(context);
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
    openEventStream(std::string_view method, std::string_view argsJSON) override;
};

} // namespace Quenlark
