// QuenlarkClient: approval lists (with their remote road), landings, issues,
// a run's chat output and the hijack of its agent session.

#include "gateway/QuenlarkClient.h"

#include "gateway/TypedArguments.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/ChatBlock.h"
#include "models/HijackSession.h"
#include "models/Landing.h"
#include "models/QuenlarkIssue.h"

namespace Quenlark {

using Quenlark::nullable;

// A set remote provider answers on its own and the local request is never built. Its result is
// returned without an await, so that branch finishes without suspending.
QuenlarkClient::Result<std::vector<Approval>> QuenlarkClient::listPendingApprovals() {
    if (auto *provider = m_remoteProvider.data())
        co_return provider->listPendingApprovals();
    // Reached only when no provider is set. The last argument names the key under which the reply
    // may wrap its list.
    auto pending = call<std::vector<Approval>>("listPendingApprovals", Arguments::object(), {"approvals"});
    co_return co_await std::move(pending);
}

// Takes the same two roads as listPendingApprovals. The limit travels with the local request only;
// a remote provider is asked without one and decides the length of its list itself.
QuenlarkClient::Result<std::vector<ApprovalDecision>> QuenlarkClient::listRecentDecisions(std::int64_t limit) {
    if (auto *provider = m_remoteProvider.data())
        co_return provider->listRecentDecisions();
    auto pending =
        call<std::vector<ApprovalDecision>>("listRecentDecisions", Arguments{{"limit", limit}}, {"decisions"});
    co_return co_await std::move(pending);
}

// A plain function, not a coroutine: the arguments are built from the parameters before it returns
// its task. An absent state still goes through nullable, so the request carries the "state" name
// either way.
QuenlarkClient::Result<std::vector<Landing>> QuenlarkClient::listLandings(std::optional<std::string> state) {
    return call<std::vector<Landing>>("listLandings", Arguments{{"state", nullable(state)}}, {"landings", "items"});
}

QuenlarkClient::Result<Landing> QuenlarkClient::getLanding(std::int64_t number) {
    return call<Landing>("getLanding", Arguments{{"number", number}}, {"landing"});
}

// Title and stack are sent as given, while body and target may be absent and go through nullable.
// The reply is decoded as one Landing, with "landing" as its wrapper key.
QuenlarkClient::Result<Landing> QuenlarkClient::createLanding(std::string title, std::optional<std::string> body,
                                                              std::optional<std::string> target, bool stack) {
    return call<Landing>(
        "createLanding",
        Arguments{
            {"title", std::move(title)}, {"body", nullable(body)}, {"target", nullable(target)}, {"stack", stack}},
        {"landing"});
}

// The diff comes back through callText as a string, so there is no model to decode and no wrapper
// key to name. landingChecks works the same way.
QuenlarkClient::Result<std::string> QuenlarkClient::landingDiff(std::int64_t number) {
    return callText("landingDiff", Arguments{{"number", number}});
}

// Returns success or an error but no updated landing; a caller that shows its state has to fetch
// it again with getLanding.
QuenlarkClient::VoidResult QuenlarkClient::landLanding(std::int64_t number) {
    return callVoid("landLanding", Arguments{{"number", number}});
}

// The action is forwarded unchecked as a free string, so which values are accepted is decided by
// whoever answers the call.
QuenlarkClient::VoidResult QuenlarkClient::reviewLanding(std::int64_t number, std::string action,
                                                         std::optional<std::string> body) {
    return callVoid("reviewLanding",
                    Arguments{{"number", number}, {"action", std::move(action)}, {"body", nullable(body)}});
}

QuenlarkClient::Result<std::string> QuenlarkClient::landingChecks(std::int64_t number) {
    return callText("landingChecks", Arguments{{"number", number}});
}

QuenlarkClient::Result<std::vector<QuenlarkIssue>> QuenlarkClient::listIssues(std::optional<std::string> state) {
    return call<std::vector<QuenlarkIssue>>("listIssues", Arguments{{"state", nullable(state)}},
                                            {"issues", "items", "results"});
}

// Any object reads as an issue, so a wrapped one is unwrapped first.
QuenlarkClient::Result<QuenlarkIssue> QuenlarkClient::getIssue(std::int64_t number) {
    return callUnwrappingFirst<QuenlarkIssue>("getIssue", Arguments{{"number", number}}, {"issue"});
}

// The reply is an issue as in getIssue, so it needs the same unwrapping order: decoding the
// envelope itself would succeed and hide the issue inside it.
QuenlarkClient::Result<QuenlarkIssue> QuenlarkClient::createIssue(std::string title, std::optional<std::string> body) {
    return callUnwrappingFirst<QuenlarkIssue>(
        "createIssue", Arguments{{"title", std::move(title)}, {"body", nullable(body)}}, {"issue"});
}

// Unlike landLanding this yields the issue from the reply, so a caller can refresh its copy
// without a second request.
QuenlarkClient::Result<QuenlarkIssue> QuenlarkClient::closeIssue(std::int64_t number,
                                                                 std::optional<std::string> comment) {
    return callUnwrappingFirst<QuenlarkIssue>("closeIssue",
                                              Arguments{{"number", number}, {"comment", nullable(comment)}}, {"issue"});
}

QuenlarkClient::Result<QuenlarkIssue> QuenlarkClient::reopenIssue(std::int64_t number) {
    return callUnwrappingFirst<QuenlarkIssue>("reopenIssue", Arguments{{"number", number}}, {"issue"});
}

// The whole output arrives as one list of blocks; streamChat is the counterpart that delivers
// events one at a time.
QuenlarkClient::Result<std::vector<ChatBlock>> QuenlarkClient::getChatOutput(std::string runId) {
    return call<std::vector<ChatBlock>>("getChatOutput", Arguments{{"runId", std::move(runId)}}, {"blocks"});
}

QuenlarkClient::Result<HijackSession> QuenlarkClient::hijackRun(std::string runId) {
    return call<HijackSession>("hijackRun", Arguments{{"runId", std::move(runId)}}, {"session"});
}

} // namespace Quenlark
