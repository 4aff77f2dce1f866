// QuenlarkClient: run data, agents, memory, scores, tickets, prompts and run
// snapshots. Local road only; the run-event and chat streams replay the
// events their request carries.

#include "gateway/QuenlarkClient.h"

#include "gateway/LocalEventStream.h"
#include "gateway/PromptInputDiscovery.h"
#include "gateway/TypedArguments.h"
#include "models/AggregateScore.h"
#include "models/CostReport.h"
#include "models/LatencyMetrics.h"
#include "models/MemoryFact.h"
#include "models/MetricsFilter.h"
#include "models/QuenlarkAgent.h"
#include "models/QuenlarkPrompt.h"
#include "models/RunSummary.h"
#include "models/ScoreRow.h"
#include "models/Snapshot.h"
#include "models/Ticket.h"
#include "models/TokenMetrics.h"

namespace Quenlark {

using Quenlark::nullable;

// The request and the converter both need the run id: the converter hands it to makeSSEEvent with
// each payload. It is captured by copy because payloads are converted after this function has
// returned and its parameter is gone.
Quenlark::GatewayStream<SSEEvent> QuenlarkClient::streamRunEvents(std::string runId) {
    auto convert = [runId](const std::string &payload) -> std::expected<SSEEvent, CallError> {
        return Quenlark::makeSSEEvent(payload, runId);
    };
    return openStream<SSEEvent>("streamRunEvents", Arguments{{"runId", runId}}, convert, false);
}

// Same converter and options as streamRunEvents; only the method name in the request differs, so a
// change to one usually belongs in the other.
Quenlark::GatewayStream<SSEEvent> QuenlarkClient::streamChat(std::string runId) {
    auto convert = [runId](const std::string &payload) -> std::expected<SSEEvent, CallError> {
        return Quenlark::makeSSEEvent(payload, runId);
    };
    return openStream<SSEEvent>("streamChat", Arguments{{"runId", runId}}, convert, false);
}

QuenlarkClient::Result<std::vector<QuenlarkAgent>> QuenlarkClient::listAgents() {
    return call<std::vector<QuenlarkAgent>>("listAgents", Arguments::object(), {"agents"});
}

// Both filters are optional and go through nullable. The request key is "namespace", a reserved
// word in C++, hence the longer parameter name.
QuenlarkClient::Result<std::vector<MemoryFact>>
QuenlarkClient::listAllMemoryFacts(std::optional<std::string> memoryNamespace,
                                   std::optional<std::string> workflowPath) {
    return call<std::vector<MemoryFact>>(
        "listAllMemoryFacts",
        Arguments{{"namespace", nullable(memoryNamespace)}, {"workflowPath", nullable(workflowPath)}}, {"facts"});
}

QuenlarkClient::Result<std::vector<ScoreRow>> QuenlarkClient::listRecentScores(std::string runId) {
    return call<std::vector<ScoreRow>>("listRecentScores", Arguments{{"runId", std::move(runId)}}, {"scores"});
}

// The return type has no error, so a failed engine call is never reported: the same scores are
// aggregated locally instead. They are taken by value because they are needed again after the
// await.
QCoro::Task<std::vector<AggregateScore>> QuenlarkClient::aggregateScores(std::vector<ScoreRow> scores,
                                                                         std::int64_t limit) {
    // Starts as an explicit array so that an empty score list is sent as [] and not as null.
    Arguments rows = Arguments::array();
    for (const auto &row : scores)
        rows.push_back(row.encode());
    auto pending = call<std::vector<AggregateScore>>(
        "aggregateScores", Arguments{{"scores", std::move(rows)}, {"limit", limit}}, {"aggregates"});
    auto aggregates = co_await std::move(pending);
    // The engine's list is taken whole; only the local computation is capped.
    if (aggregates)
        co_return std::move(*aggregates);
    // The engine's error is dropped here, and the fallback works on the rows the caller passed in.
    auto computed = AggregateScore::compute(scores);
    // A negative limit is raised to 0 before the cast; -1 as an unsigned size would be huge and
    // keep everything. With 25 aggregates, a limit of 10 keeps the first 10, and 0 or -5 gives an
    // empty list.
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (computed.size() > keep)
        computed.resize(keep);
    co_return computed;
}

// The metrics reports never fail on content, so an envelope is unwrapped first.
QuenlarkClient::Result<TokenMetrics> QuenlarkClient::getTokenUsageMetrics(const MetricsFilter &filters) {
    // The filters are encoded before this returns, so the caller's object need not outlive the
    // call. No wrapper key is named, here or in the two reports below.
    return callUnwrappingFirst<TokenMetrics>("getTokenUsageMetrics", Arguments{{"filters", filters.encode()}});
}

QuenlarkClient::Result<LatencyMetrics> QuenlarkClient::getLatencyMetrics(const MetricsFilter &filters) {
    return callUnwrappingFirst<LatencyMetrics>("getLatencyMetrics", Arguments{{"filters", filters.encode()}});
}

QuenlarkClient::Result<CostReport> QuenlarkClient::getCostTracking(const MetricsFilter &filters) {
    return callUnwrappingFirst<CostReport>("getCostTracking", Arguments{{"filters", filters.encode()}});
}

QuenlarkClient::Result<std::vector<Ticket>> QuenlarkClient::listTickets() {
    return call<std::vector<Ticket>>("listTickets", Arguments::object(), {"tickets", "items"});
}

QuenlarkClient::Result<Ticket> QuenlarkClient::getTicket(std::string ticketId) {
    return call<Ticket>("getTicket", Arguments{{"ticketId", std::move(ticketId)}}, {"ticket"});
}

// Content may be absent when a ticket is created, but updateTicket requires it, and an empty
// string there is sent as such.
QuenlarkClient::Result<Ticket> QuenlarkClient::createTicket(std::string ticketId, std::optional<std::string> content) {
    return call<Ticket>("createTicket", Arguments{{"ticketId", std::move(ticketId)}, {"content", nullable(content)}},
                        {"ticket"});
}

QuenlarkClient::Result<Ticket> QuenlarkClient::updateTicket(std::string ticketId, std::string content) {
    return call<Ticket>("updateTicket", Arguments{{"ticketId", std::move(ticketId)}, {"content", std::move(content)}},
                        {"ticket"});
}

QuenlarkClient::VoidResult QuenlarkClient::deleteTicket(std::string ticketId) {
    return callVoid("deleteTicket", Arguments{{"ticketId", std::move(ticketId)}});
}

// The query is matched by whoever answers the call; nothing is filtered here, and the reply is
// read with the same keys as listTickets.
QuenlarkClient::Result<std::vector<Ticket>> QuenlarkClient::searchTickets(std::string query) {
    return call<std::vector<Ticket>>("searchTickets", Arguments{{"query", std::move(query)}}, {"tickets", "items"});
}

QuenlarkClient::Result<std::vector<QuenlarkPrompt>> QuenlarkClient::listPrompts() {
    return call<std::vector<QuenlarkPrompt>>("listPrompts", Arguments::object(), {"prompts"});
}

QuenlarkClient::Result<QuenlarkPrompt> QuenlarkClient::getPrompt(std::string promptId) {
    return call<QuenlarkPrompt>("getPrompt", Arguments{{"promptId", std::move(promptId)}}, {"prompt"});
}

// Combines two requests, the engine's own discovery and the prompt itself, and fails only if
// neither gives something usable.
QuenlarkClient::Result<std::vector<PromptInput>> QuenlarkClient::discoverPromptProps(std::string promptId) {
    // The client may be destroyed while the first call is awaited. QPointer then turns null,
    // whereas this would dangle.
    QPointer<QuenlarkClient> self(this);
    // The id is copied, not moved, because getPrompt needs it below.
    auto pending =
        call<std::vector<PromptInput>>("discoverPromptProps", Arguments{{"promptId", promptId}}, {"inputs", "props"});
    auto discovered = co_await std::move(pending);
    // Splits the outcome so that an empty success and a failure stay distinct: the error is set
    // only when the call failed.
    std::vector<PromptInput> engineInputs;
    std::optional<CallError> engineError;
    if (discovered)
        engineInputs = std::move(*discovered);
    else
        engineError = std::move(discovered.error());
    // With the client gone no second request is possible, so the engine's outcome is final: its
    // error if it failed, otherwise its list, even an empty one.
    if (!self)
        co_return engineInputs.empty() && engineError
            ? std::expected<std::vector<PromptInput>, CallError>(std::unexpected(*engineError))
            : std::expected<std::vector<PromptInput>, CallError>(engineInputs);

    auto prompt = co_await self->getPrompt(promptId);
    // Once the prompt has loaded, an engine error no longer matters and the answer is a success,
    // possibly with no inputs.
    if (prompt) {
        // Earlier lists win: names found in the source first, then the
        // prompt's declared inputs, then the engine's.
        const auto declared =
            Quenlark::mergePromptInputs(prompt->inputs.value_or(std::vector<PromptInput>{}), engineInputs);
        // If the source uses a, the prompt declares a and b, and the engine reports b and c, then
        // a is taken from the source, b from the declaration and c from the engine.
        co_return Quenlark::mergePromptInputs(Quenlark::discoverPromptInputs(prompt->source.value_or(std::string())),
                                              declared);
    }
    // The prompt could not be loaded, but the engine's inputs are still a usable answer.
    if (!engineInputs.empty())
        co_return engineInputs;
    // The engine's error goes first. If the engine succeeded with an empty list, the reason
    // reported is the prompt's error.
    co_return std::unexpected(engineError ? std::move(*engineError) : std::move(prompt.error()));
}

QuenlarkClient::VoidResult QuenlarkClient::updatePrompt(std::string promptId, std::string source) {
    return callVoid("updatePrompt", Arguments{{"promptId", std::move(promptId)}, {"source", std::move(source)}});
}

// The source is passed in by the caller, so a text that was not saved through updatePrompt can be
// previewed.
QuenlarkClient::Result<std::string> QuenlarkClient::previewPrompt(std::string promptId, std::string source,
                                                                  std::map<std::string, std::string> input) {
    // An explicit object keeps an empty map as {} rather than null.
    Arguments inputObject = Arguments::object();
    // Map keys are const, so only the values can be moved out; the map is this function's own
    // copy.
    for (auto &[key, value] : input)
        inputObject[key] = std::move(value);
    return callText(
        "previewPrompt",
        Arguments{{"promptId", std::move(promptId)}, {"source", std::move(source)}, {"input", std::move(inputObject)}});
}

QuenlarkClient::Result<std::vector<Snapshot>> QuenlarkClient::listSnapshots(std::string runId) {
    return call<std::vector<Snapshot>>("listSnapshots", Arguments{{"runId", std::move(runId)}}, {"snapshots"});
}

// Takes a snapshot id, not a run id, and returns the summary of a run. The reply may wrap it as
// "run" or "fork"; replayRun differs in its method name and in expecting "replay".
QuenlarkClient::Result<RunSummary> QuenlarkClient::forkRun(std::string snapshotId) {
    return call<RunSummary>("forkRun", Arguments{{"snapshotId", std::move(snapshotId)}}, {"run", "fork"});
}

QuenlarkClient::Result<RunSummary> QuenlarkClient::replayRun(std::string snapshotId) {
    return call<RunSummary>("replayRun", Arguments{{"snapshotId", std::move(snapshotId)}}, {"run", "replay"});
}

} // namespace Quenlark
