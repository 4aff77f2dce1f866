// QuenlarkClient: the hosted repository, changes, bookmarks, SQL and crons.
// Local road only.

#include "gateway/QuenlarkClient.h"

#include "gateway/TypedArguments.h"
#include "models/CronSchedule.h"
#include "models/PelloryBookmark.h"
#include "models/PelloryChange.h"
#include "models/PelloryRepo.h"
#include "models/PelloryWorkflow.h"
#include "models/PelloryWorkflowRun.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

using Quenlark::nullable;

QuenlarkClient::Result<PelloryRepo> QuenlarkClient::getCurrentRepo() {
    // Any object reads as a repository, so a wrapped one is unwrapped first.
    return callUnwrappingFirst<PelloryRepo>("getCurrentRepo", Arguments::object(), {"repo"});
}

QuenlarkClient::Result<std::vector<PelloryWorkflow>> QuenlarkClient::listPelloryWorkflows(std::int64_t limit) {
    return call<std::vector<PelloryWorkflow>>("listPelloryWorkflows", Arguments{{"limit", limit}}, {"workflows"});
}

// Uses callUnwrappingFirst with "run", as getCurrentRepo does with "repo", so the envelope is
// opened before a run is decoded from it.
QuenlarkClient::Result<PelloryWorkflowRun> QuenlarkClient::triggerPelloryWorkflow(std::int64_t workflowID,
                                                                                  std::string ref) {
    return callUnwrappingFirst<PelloryWorkflowRun>(
        "triggerPelloryWorkflow", Arguments{{"workflowID", workflowID}, {"ref", std::move(ref)}}, {"run"});
}

QuenlarkClient::Result<std::vector<PelloryChange>> QuenlarkClient::listChanges(std::int64_t limit) {
    return call<std::vector<PelloryChange>>("listChanges", Arguments{{"limit", limit}}, {"changes"});
}

// The id is required here, whereas changeDiff accepts an absent one and passes it on through
// nullable.
QuenlarkClient::Result<PelloryChange> QuenlarkClient::viewChange(std::string changeID) {
    return call<PelloryChange>("viewChange", Arguments{{"changeID", std::move(changeID)}}, {"change"});
}

QuenlarkClient::Result<std::string> QuenlarkClient::changeDiff(std::optional<std::string> changeID) {
    return callText("changeDiff", Arguments{{"changeID", nullable(changeID)}});
}

QuenlarkClient::Result<std::string> QuenlarkClient::status() { return callText("status", Arguments::object()); }

// The remote flag is sent along with the name and is not acted on here; deleteBookmark takes the
// same flag, so both calls must agree on which bookmark is meant.
QuenlarkClient::Result<PelloryBookmark> QuenlarkClient::createBookmark(std::string name, std::string changeID,
                                                                       bool remote) {
    return call<PelloryBookmark>(
        "createBookmark", Arguments{{"name", std::move(name)}, {"changeID", std::move(changeID)}, {"remote", remote}},
        {"bookmark"});
}

QuenlarkClient::VoidResult QuenlarkClient::deleteBookmark(std::string name, bool remote) {
    return callVoid("deleteBookmark", Arguments{{"name", std::move(name)}, {"remote", remote}});
}

QuenlarkClient::Result<std::vector<SQLTableInfo>> QuenlarkClient::listSQLTables() {
    return call<std::vector<SQLTableInfo>>("listSQLTables", Arguments::object(), {"tables"});
}

// No wrapper key is given, unlike in the neighbouring calls that decode a model.
QuenlarkClient::Result<SQLTableSchema> QuenlarkClient::getSQLTableSchema(std::string tableName) {
    return call<SQLTableSchema>("getSQLTableSchema", Arguments{{"tableName", std::move(tableName)}});
}

namespace {

// The rows of a result reply cut at its byte cap that arrived whole: the text
// read as far as it goes, the last (perhaps cut) row dropped, marked
// truncated by size. None when not even the columns arrived.
std::optional<SQLResult> cutSQLResult(const std::string &prefix) {
    nlohmann::json root;
    // With exceptions off, a syntax error ends the parse but leaves in root everything built so
    // far, which is what makes a cut text readable. The class lives in the library's internal
    // detail namespace, so check this line when upgrading nlohmann/json.
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(root, false);
    // The return value is ignored on purpose: a cut text is expected to end in a parse error. The
    // checks below judge what arrived instead.
    nlohmann::json::sax_parse(prefix, &builder, nlohmann::json::input_format_t::json, false);
    nlohmann::json *result = &root;
    // Steps inward through at most three envelopes until an object with "rows" is found,
    // preferring "data" over "result" at each level. For
    // {"data":{"result":{"columns":[],"rows":[]}}} the first pass enters data, the second enters
    // result, and the loop then stops because rows is there.
    for (int depth = 0; depth < 3 && result->is_object() && !result->contains("rows"); ++depth) {
        const auto data = result->find("data");
        const auto inner = data != result->end() ? data : result->find("result");
        if (inner == result->end() || !inner->is_object())
            break;
        // Points into root's own tree, so the edits below change root in place and root must
        // outlive the pointer.
        result = &*inner;
    }
    // An empty text leaves root null, and a top-level array is no result either.
    if (!result->is_object())
        return std::nullopt;
    // A text cut right after the "rows" key leaves a null there, which the array test rejects.
    // Columns must also have arrived, since rows cannot be shown without them.
    const auto rows = result->find("rows");
    if (rows == result->end() || !rows->is_array() || !result->contains("columns"))
        return std::nullopt;
    // The last row cannot be trusted even if it looks complete: [[1,2],[3,4],[5 parses as three
    // rows, the third holding only 5, and a number cut from 57 to 5 is still valid. Dropping it
    // leaves two rows. An empty array is left alone, as there is nothing to erase.
    if (!rows->empty())
        rows->erase(rows->size() - 1);
    (*result)["truncated"] = true;
    // A failed decode gives none, so the caller reports the original error instead.
    auto decoded = SQLResult::decode(*result);
    if (!decoded)
        return std::nullopt;
    decoded->truncatedBySize = true;
    return std::move(*decoded);
}

// The reply of executeSQL as a result.
QCoro::Task<std::expected<SQLResult, CallError>> sqlResultOf(QCoro::Task<std::expected<std::string, CallError>> call) {
    // The task is taken by value, so this coroutine's frame owns it across the await. No client
    // pointer is used here, so nothing after the await depends on the client still existing.
    auto reply = co_await std::move(call);
    // A cut reply that can be salvaged becomes a success, recognisable by truncatedBySize. With no
    // partial text, or one that cutSQLResult rejects, the original error goes back unchanged.
    if (!reply) {
        // Past its byte cap a result shows the rows that fit, as past the engine's row cap.
        if (const std::string *partial = reply.error().partialReply())
            if (auto cut = cutSQLResult(*partial))
                co_return std::move(*cut);
        co_return std::unexpected(reply.error());
    }
    // Any object reads as a result, so an envelope is unwrapped first.
    co_return decodeResponseUnwrappingFirst<SQLResult>(*reply);
}

} // namespace

// Asks for the raw reply text rather than using call, because sqlResultOf must see the error and
// its partial reply before anything is decoded.
QuenlarkClient::Result<SQLResult> QuenlarkClient::executeSQL(std::string query) {
    return sqlResultOf(callDataAsync("executeSQL", Arguments{{"query", std::move(query)}}));
}

QuenlarkClient::Result<std::vector<CronSchedule>> QuenlarkClient::listCrons() {
    return call<std::vector<CronSchedule>>("listCrons", Arguments::object(), {"crons", "items"});
}

// Both strings are forwarded as they come; the pattern is not checked here, so a bad one can only
// surface as an error from the call.
QuenlarkClient::Result<CronSchedule> QuenlarkClient::createCron(std::string pattern, std::string workflowPath) {
    return call<CronSchedule>(
        "createCron", Arguments{{"pattern", std::move(pattern)}, {"workflowPath", std::move(workflowPath)}}, {"cron"});
}

// Sends the wanted state rather than a request to flip it, so repeating a call asks for the same
// state again.
QuenlarkClient::VoidResult QuenlarkClient::toggleCron(std::string cronID, bool enabled) {
    return callVoid("toggleCron", Arguments{{"cronID", std::move(cronID)}, {"enabled", enabled}});
}

QuenlarkClient::VoidResult QuenlarkClient::deleteCron(std::string cronID) {
    return callVoid("deleteCron", Arguments{{"cronID", std::move(cronID)}});
}

} // namespace Quenlark
