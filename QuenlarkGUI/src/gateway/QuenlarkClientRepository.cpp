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

namespace Quenlark {

using Quenlark::nullable;

QuenlarkClient::Result<PelloryRepo> QuenlarkClient::getCurrentRepo() {
    // Any object reads as a repository, so a wrapped one is unwrapped first.
    return callUnwrappingFirst<PelloryRepo>("getCurrentRepo", Arguments::object(), {"repo"});
}

QuenlarkClient::Result<std::vector<PelloryWorkflow>> QuenlarkClient::listPelloryWorkflows(std::int64_t limit) {
    return call<std::vector<PelloryWorkflow>>("listPelloryWorkflows", Arguments{{"limit", limit}}, {"workflows"});
}

QuenlarkClient::Result<PelloryWorkflowRun> QuenlarkClient::triggerPelloryWorkflow(std::int64_t workflowID,
                                                                                  std::string ref) {
    return callUnwrappingFirst<PelloryWorkflowRun>(
        "triggerPelloryWorkflow", Arguments{{"workflowID", workflowID}, {"ref", std::move(ref)}}, {"run"});
}

QuenlarkClient::Result<std::vector<PelloryChange>> QuenlarkClient::listChanges(std::int64_t limit) {
    return call<std::vector<PelloryChange>>("listChanges", Arguments{{"limit", limit}}, {"changes"});
}

QuenlarkClient::Result<PelloryChange> QuenlarkClient::viewChange(std::string changeID) {
    return call<PelloryChange>("viewChange", Arguments{{"changeID", std::move(changeID)}}, {"change"});
}

QuenlarkClient::Result<std::string> QuenlarkClient::changeDiff(std::optional<std::string> changeID) {
    return callText("changeDiff", Arguments{{"changeID", nullable(changeID)}});
}

QuenlarkClient::Result<std::string> QuenlarkClient::status() { return callText("status", Arguments::object()); }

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

QuenlarkClient::Result<SQLTableSchema> QuenlarkClient::getSQLTableSchema(std::string tableName) {
    return call<SQLTableSchema>("getSQLTableSchema", Arguments{{"tableName", std::move(tableName)}});
}

QuenlarkClient::Result<SQLResult> QuenlarkClient::executeSQL(std::string query) {
    // Any object reads as a result, so an envelope is unwrapped first.
    return callUnwrappingFirst<SQLResult>("executeSQL", Arguments{{"query", std::move(query)}});
}

QuenlarkClient::Result<std::vector<CronSchedule>> QuenlarkClient::listCrons() {
    return call<std::vector<CronSchedule>>("listCrons", Arguments::object(), {"crons", "items"});
}

QuenlarkClient::Result<CronSchedule> QuenlarkClient::createCron(std::string pattern, std::string workflowPath) {
    return call<CronSchedule>(
        "createCron", Arguments{{"pattern", std::move(pattern)}, {"workflowPath", std::move(workflowPath)}}, {"cron"});
}

QuenlarkClient::VoidResult QuenlarkClient::toggleCron(std::string cronID, bool enabled) {
    return callVoid("toggleCron", Arguments{{"cronID", std::move(cronID)}, {"enabled", enabled}});
}

QuenlarkClient::VoidResult QuenlarkClient::deleteCron(std::string cronID) {
    return callVoid("deleteCron", Arguments{{"cronID", std::move(cronID)}});
}

} // namespace Quenlark
