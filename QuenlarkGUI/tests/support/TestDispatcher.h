#pragma once
// A dispatcher for client tests: answers each method from a table (or with
// the not-available error), opens scripted event streams, and records every
// call context and stream request.

#include "gateway/LocalDispatcher.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace Quenlark;

namespace testsupport {

class TestDispatcher final : public LocalDispatcher {
public:
    std::map<std::string, std::string> replies;
    std::map<std::string, std::vector<Quenlark::Event>> streams;
    std::vector<LocalClientCallContext> calls;
    std::vector<std::pair<std::string, std::string>> streamRequests;
    std::vector<std::shared_ptr<Quenlark::EventStream>> openedStreams;
    std::mutex mutex;

    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        std::lock_guard lock(mutex);
        calls.push_back(context);
        const auto it = replies.find(context.method);
        if (it == replies.end())
            return std::unexpected(QuenlarkError::notAvailable("Local method " + context.method +
                                                               " is unavailable without the Quenlark runtime"));
        return it->second;
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
    openEventStream(std::string_view method, std::string_view argsJSON) override {
        std::lock_guard lock(mutex);
        streamRequests.emplace_back(std::string(method), std::string(argsJSON));
        const auto it = streams.find(std::string(method));
        if (it == streams.end())
            return std::unexpected(QuenlarkError::notAvailable("Local stream " + std::string(method) +
                                                               " is unavailable without the Quenlark runtime"));
        openedStreams.push_back(std::make_shared<Quenlark::EventStream>(it->second));
        return openedStreams.back();
    }
    std::vector<std::string> methods() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto &call : calls)
            names.push_back(call.method);
        return names;
    }
};

} // namespace testsupport
