#pragma once
// What the tickets tests share: an engine that answers the ticket file path
// in process (the real rule, under the test's folder) and everything else
// from a ScriptedDispatcher, and the JSON of ticket replies.

#include "gateway/ProjectFiles.h"
#include "support/ScriptedDispatcher.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ticketstest {

class TicketEngine final : public Quenlark::LocalDispatcher {
public:
    std::shared_ptr<testsupport::ScriptedDispatcher> scripted = std::make_shared<testsupport::ScriptedDispatcher>();

    std::expected<std::string, Quenlark::CallError> perform(const Quenlark::LocalClientCallContext &context) override {
        if (context.method == "localTicketFilePath") {
            auto reply = Quenlark::answerLocalTicketFilePath(context, nlohmann::json::parse(context.argsJSON));
            if (!reply)
                return std::unexpected(reply.error());
            return reply->value_or("null");
        }
        return scripted->perform(context);
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, Quenlark::CallError>
    openEventStream(std::string_view method, std::string_view argsJSON) override {
        return scripted->openEventStream(method, argsJSON);
    }
};

inline nlohmann::json ticketJson(const std::string &id, const std::optional<std::string> &content) {
    nlohmann::json ticket = {{"id", id}};
    if (content)
        ticket["content"] = *content;
    return ticket;
}

inline std::string ticketsReply(const std::vector<nlohmann::json> &tickets) {
    return nlohmann::json{{"tickets", tickets}}.dump();
}

} // namespace ticketstest
