/*
 * Turns one entry of a workflow graph's task list into a record and back, and puts such records in
 * order. Decoding takes either a bare text, which becomes the identifier alone, or an object whose
 * fields are looked up under several spellings. Only the identifier can make it fail once the
 * value is a text or an object; the other fields stay absent when nothing readable is found.
 * Encoding writes a single spelling for each field, so a decoded object may come out with
 * different keys than it had.
 */
#include "models/WorkflowDAGTask.h"

#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/DAGScalarText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace Quenlark {

namespace {

constexpr std::string_view kMissingIdentifier = "Workflow DAG node is missing an identifier";

// Returns the first result that holds a value, so the order of the keys is their priority. The
// test is for presence, not truth: with needsApproval false and requires_approval true the answer
// is false, and an ordinal of 0 also ends the search. The reader must return an optional.
template <typename Reader>
auto firstOf(std::initializer_list<std::string_view> keys, Reader read) -> decltype(read(std::string_view())) {
    for (std::string_view key : keys) {
        if (auto value = read(key))
            return value;
    }
    return std::nullopt;
}

} // namespace

// A task without an iteration shares its id with iteration 0: both give "build:0" for the node
// "build".
std::string WorkflowDAGTask::id() const { return nodeId + ":" + std::to_string(iteration.value_or(0)); }

std::expected<WorkflowDAGTask, DecodingError> WorkflowDAGTask::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    WorkflowDAGTask task;
    if (json.is_string()) {
        const std::string &text = json.get_ref<const std::string &>();
        // Trimming serves only this blank check. " build " is accepted and keeps its spaces, so it
        // does not equal a task whose nodeId is "build".
        if (trimmedWhitespaceAndNewlines(text).empty())
            return std::unexpected(DecodingError::dataCorrupted(path, std::string(kMissingIdentifier)));
        task.nodeId = text; // a bare identifier, kept untrimmed
        return task;
    }
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch(path, "a keyed container (object)", jsonTypeNameOf(json)));

    auto nodeId =
        flexibleFieldText(json, {"nodeId", "node_id", "nodeID", "id", "taskId", "task_id", "taskID", "node", "name"},
                          workflowDAGNodeRefText);
    // A blank identifier is refused just like a missing one, which keeps nodeId usable as a graph
    // key and as the first half of id().
    if (!nodeId || trimmedWhitespaceAndNewlines(*nodeId).empty())
        return std::unexpected(DecodingError::dataCorrupted(path, std::string(kMissingIdentifier)));
    task.nodeId = std::move(*nodeId);

    auto lenientInt = [&](std::string_view key) { return decodeLenientInt(json, key); };
    auto lenientInt64 = [&](std::string_view key) { return decodeLenientInt64(json, key); };
    auto lenientBool = [&](std::string_view key) { return decodeLenientBool(json, key); };

    task.ordinal = firstOf({"ordinal", "index", "order"}, lenientInt);
    task.iteration = lenientInt("iteration");
    task.outputTableName = flexibleFieldText(
        json, {"outputTableName", "output_table_name", "outputTable", "output_table"}, workflowDAGNodeRefText);
    // Second attempt, for a table field that the plain text read could not use. The first of the
    // two keys with a non-null value decides: its result is taken as it is, and output_table is
    // not looked at after such an outputTable.
    if (!task.outputTableName) {
        for (std::string_view key : {"outputTable", "output_table"}) {
            auto it = json.find(key);
            if (it != json.end() && !it->is_null()) {
                task.outputTableName = workflowDAGTableText(*it);
                break;
            }
        }
    }
    task.needsApproval =
        firstOf({"needsApproval", "needs_approval", "requiresApproval", "requires_approval"}, lenientBool);
    task.approvalMode = flexibleFieldText(json, {"approvalMode", "approval_mode"}, workflowDAGNodeRefText);
    task.retries = firstOf({"retries", "maxRetries", "max_retries"}, lenientInt);
    task.timeoutMs = firstOf({"timeoutMs", "timeout_ms"}, lenientInt64);
    task.heartbeatTimeoutMs = firstOf({"heartbeatTimeoutMs", "heartbeat_timeout_ms"}, lenientInt64);
    task.continueOnFail = firstOf({"continueOnFail", "continue_on_fail"}, lenientBool);
    task.prompt = flexibleFieldText(json, {"prompt"}, workflowDAGNodeRefText);
    task.parallelGroupId = flexibleFieldText(json, {"parallelGroupId", "parallel_group_id"}, workflowDAGNodeRefText);
    return task;
}

// Absent fields are left out instead of being written as null. Every name written here is also one
// that decode() looks for, so a new field needs both sides changed.
nlohmann::json WorkflowDAGTask::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["nodeId"] = nodeId;
    if (ordinal)
        out["ordinal"] = *ordinal;
    if (iteration)
        out["iteration"] = *iteration;
    if (outputTableName)
        out["outputTableName"] = *outputTableName;
    if (needsApproval)
        out["needsApproval"] = *needsApproval;
    if (approvalMode)
        out["approvalMode"] = *approvalMode;
    if (retries)
        out["retries"] = *retries;
    if (timeoutMs)
        out["timeoutMs"] = *timeoutMs;
    if (heartbeatTimeoutMs)
        out["heartbeatTimeoutMs"] = *heartbeatTimeoutMs;
    if (continueOnFail)
        out["continueOnFail"] = *continueOnFail;
    if (prompt)
        out["prompt"] = *prompt;
    if (parallelGroupId)
        out["parallelGroupId"] = *parallelGroupId;
    return out;
}

void sortWorkflowDAGTasks(std::vector<WorkflowDAGTask> &tasks) {
    // Ordinals 2, none and 1 come out as 1, 2, none. Equal ordinals fall back to a plain text
    // comparison, which puts "task10" before "task2". Tasks equal in both, such as two iterations
    // of one node, keep their incoming order because the sort is stable.
    std::stable_sort(tasks.begin(), tasks.end(), [](const WorkflowDAGTask &a, const WorkflowDAGTask &b) {
        // A missing ordinal counts as the largest one, so it ties with it.
        constexpr auto last = std::numeric_limits<std::int64_t>::max();
        const std::int64_t left = a.ordinal.value_or(last);
        const std::int64_t right = b.ordinal.value_or(last);
        if (left != right)
            return left < right;
        return a.nodeId < b.nodeId;
    });
}

} // namespace Quenlark
