/*
 * Answers the write requests under /api/repos/<owner>/<repo>/ by changing rows in the ShapeStore,
 * whose change log then carries the result to the shape feed. applyWriteRoute() splits the path,
 * parses the body once and tries the routes for workspaces, snapshots, runs, approvals and agent
 * sessions in turn. Changes to existing rows go through updateRow(), which copies, edits and
 * stores a row again, while new rows take an id from the caller's counter. Snapshots are the
 * exception, kept in a process-wide map and not in the store.
 */
#include "WriteActions.h"

#include <map>

namespace quenlark::cloud {

namespace {
using nlohmann::json;

CloudReply jsonReply(uint16_t status, const json &body) {
    return CloudReply{status, {{"Content-Type", "application/json"}}, body.dump()};
}

CloudReply errorReply(uint16_t status, std::string_view code) { return jsonReply(status, json{{"error", code}}); }

// Splits first and decodes afterwards, so an encoded slash stays inside its segment: "/a%2Fb/c"
// gives "a/b" and "c". A trailing slash adds an empty last segment, which changes the count the
// routes compare, and an empty path gives no segments.
std::vector<std::string> pathSegments(std::string_view path) {
    std::vector<std::string> segments;
    size_t start = 1;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        segments.push_back(percentDecode(path.substr(start, slash - start)));
        start = slash + 1;
    }
    return segments;
}

// Updates some members of an existing row; false when the row is not there.
bool updateRow(ShapeStore &store, std::string_view table, const std::string &pk, const json &changes,
               std::initializer_list<const char *> removed = {}) {
    const json *current = store.find(table, pk);
    if (!current)
        return false;
    // Edits a copy, because the store compares old and new to log the change and `current` refers
    // to its own row. Members not named in `changes` or `removed` keep their values.
    json row = *current;
    for (const auto &[key, value] : changes.items())
        row[key] = value;
    for (const char *key : removed)
        row.erase(key);
    store.upsert(table, std::move(row));
    return true;
}

// The fallback stands in for a missing member and for one that is not a string: {"name":5} gives
// the fallback, while {"name":""} gives the empty text.
std::string text(const json &payload, const char *key, std::string fallback = {}) {
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : fallback;
}

struct Route {
    std::string owner, repo;
    std::vector<std::string> rest;
};

// Static state of snapshots: they are not a synced shape.
std::map<std::string, std::string> &snapshots() {
    static std::map<std::string, std::string> map; // snapshot id -> workspace id
    return map;
}
} // namespace

// Returns from the first route that fits by segment count, name and method. `nextId` is the
// caller's counter and advances with every id handed out.
CloudReply applyWriteRoute(ShapeStore &store, const CloudRequest &request, uint64_t &nextId) {
    auto segments = pathSegments(request.path);
    // Five segments are the least: "api", "repos", owner, repo and a resource. For
    // "/api/repos/o/r/workspaces/ws-1/suspend", `rest` becomes "workspaces", "ws-1", "suspend", so
    // the tests below count from the resource.
    if (segments.size() < 5 || segments[0] != "api" || segments[1] != "repos")
        return errorReply(404, "not_found");
    Route route{segments[2], segments[3], {segments.begin() + 4, segments.end()}};
    const auto &r = route.rest;
    const bool post = request.method == "POST";
    const bool del = request.method == "DELETE";

    // An empty body counts as an empty object, so each route can run on its fallbacks. A malformed
    // body gets 400 even on a path that no route knows, as this comes first.
    json payload = json::object();
    if (!request.body.empty()) {
        payload = json::parse(request.body, nullptr, false);
        if (payload.is_discarded() || !payload.is_object())
            return errorReply(400, "invalid_json");
    }
    // Read once, so that all the times written by one request are equal.
    const std::string now = isoNow();
    // One counter serves all prefixes: with nextId at 7, a new workspace is "ws-7" and the session
    // after it "as-8".
    auto newId = [&](const char *prefix) { return std::string(prefix) + std::to_string(nextId++); };

    // workspaces
    if (r.size() == 1 && r[0] == "workspaces" && post) {
        const std::string id = newId("ws-");
        store.upsert("workspaces", json{{"workspace_id", id},
                                        {"repo_owner", route.owner},
                                        {"repo_name", route.repo},
                                        {"name", text(payload, "name", id)},
                                        {"status", "running"},
                                        {"engine_id", "default"},
                                        {"created_at", now},
                                        {"updated_at", now}});
        return jsonReply(201, json{{"workspace_id", id}, {"id", id}, {"status", "running"}});
    }
    if (r.size() == 2 && r[0] == "workspaces" && del) {
        if (!store.remove("workspaces", r[1]))
            return errorReply(404, "workspace_not_found");
        return jsonReply(200, json{{"workspace_id", r[1]}, {"deleted", true}});
    }
    if (r.size() == 3 && r[0] == "workspaces" && post) {
        const std::string &id = r[1];
        if (r[2] == "suspend" || r[2] == "resume") {
            // Suspending adds "suspended_at" and resuming erases it. A request for the state the
            // workspace is already in succeeds too and refreshes "updated_at".
            const bool suspend = r[2] == "suspend";
            json changes = {{"status", suspend ? "suspended" : "running"}, {"updated_at", now}};
            if (suspend)
                changes["suspended_at"] = now;
            bool found = suspend ? updateRow(store, "workspaces", id, changes)
                                 : updateRow(store, "workspaces", id, changes, {"suspended_at"});
            if (!found)
                return errorReply(404, "workspace_not_found");
            return jsonReply(200, json{{"workspace_id", id}, {"status", changes["status"]}});
        }
        if (r[2] == "fork") {
            const json *source = store.find("workspaces", id);
            if (!source)
                return errorReply(404, "workspace_not_found");
            // The copy must be taken before the source row is updated below, as `source` refers to
            // the row held by the store.
            json fork = *source;
            const std::string forkId = newId("ws-");
            fork["workspace_id"] = forkId;
            // Without a name in the request, a source called "dev" gives "dev (fork)"; a source
            // without a name lends its id instead.
            fork["name"] = text(payload, "name", fork.value("name", id) + " (fork)");
            fork["created_at"] = now;
            fork["updated_at"] = now;
            fork["status"] = "running";
            // The source row changes too, so that a fork is echoed under its source's key.
            updateRow(store, "workspaces", id, json{{"updated_at", now}});
            store.upsert("workspaces", std::move(fork));
            return jsonReply(201, json{{"workspace_id", forkId}, {"id", forkId}, {"forked_from", id}});
        }
        if (r[2] == "snapshot") {
            if (!store.find("workspaces", id))
                return errorReply(404, "workspace_not_found");
            const std::string snapshotId = newId("snap-");
            // Written to the map and not to the store, so no change message goes out for a
            // snapshot. It also stays when its workspace is deleted.
            snapshots()[snapshotId] = id;
            return jsonReply(201, json{{"snapshot_id", snapshotId}, {"id", snapshotId}, {"workspace_id", id}});
        }
    }
    if (r.size() == 2 && r[0] == "workspace-snapshots" && del) {
        // erase returns the number of entries removed, so deleting the same snapshot twice gives
        // 404 the second time.
        if (snapshots().erase(r[1]) == 0)
            return errorReply(404, "snapshot_not_found");
        return jsonReply(200, json{{"snapshot_id", r[1]}, {"deleted", true}});
    }

    // runs
    if (r.size() == 3 && r[0] == "runs" && post) {
        const std::string &id = r[1];
        // "rerun" sets a new start time while "resume" keeps the old one. No route here creates
        // runs, so the row must already be in the store.
        json changes;
        if (r[2] == "cancel")
            changes = {{"status", "cancelled"}, {"finished_at", now}, {"updated_at", now}};
        else if (r[2] == "rerun")
            changes = {{"status", "running"}, {"started_at", now}, {"updated_at", now}};
        else if (r[2] == "resume")
            changes = {{"status", "running"}, {"updated_at", now}};
        else
            return errorReply(404, "not_found");
        // A run that is going again must not keep an end time, so all but "cancel" erase
        // "finished_at".
        const bool found = r[2] == "cancel" ? updateRow(store, "workflow_runs", id, changes)
                                            : updateRow(store, "workflow_runs", id, changes, {"finished_at"});
        if (!found)
            return errorReply(404, "run_not_found");
        return jsonReply(200, json{{"run_id", id}, {"status", changes["status"]}});
    }

    // approvals
    if (r.size() == 3 && r[0] == "approvals" && r[2] == "decide" && post) {
        // A non-empty "decision" text wins and is stored as it is. Failing that, a boolean
        // "approved" decides, so {"approved":false} gives "denied". With neither, as with an empty
        // body, the approval is granted.
        std::string decision = text(payload, "decision");
        if (decision.empty() && payload.contains("approved") && payload["approved"].is_boolean())
            decision = payload["approved"].get<bool>() ? "approved" : "denied";
        if (decision.empty())
            decision = "approved";
        json changes = {
            {"status", decision}, {"decided_at", now}, {"decided_by", text(payload, "decided_by", "operator")}};
        if (payload.contains("reason") && payload["reason"].is_string())
            changes["reason"] = payload["reason"];
        if (!updateRow(store, "approvals", r[1], changes))
            return errorReply(404, "approval_not_found");
        return jsonReply(200, json{{"approval_id", r[1]}, {"status", decision}});
    }

    // agent sessions
    if (r.size() >= 2 && r[0] == "agent" && r[1] == "sessions") {
        if (r.size() == 2 && post) {
            const std::string id = newId("as-");
            json row = {{"session_id", id},        {"repo_owner", route.owner},
                        {"repo_name", route.repo}, {"title", text(payload, "title", "New session")},
                        {"status", "active"},      {"created_at", now},
                        {"updated_at", now}};
            // Copied as sent, with no check that the workspace exists; without it the row has no
            // such column.
            if (payload.contains("workspace_id"))
                row["workspace_id"] = payload["workspace_id"];
            store.upsert("agent_sessions", std::move(row));
            return jsonReply(201, json{{"session_id", id}, {"id", id}});
        }
        if (r.size() == 3 && del) {
            if (!store.remove("agent_sessions", r[2]))
                return errorReply(404, "session_not_found");
            return jsonReply(200, json{{"session_id", r[2]}, {"deleted", true}});
        }
        // The session must exist, but its own row, "updated_at" included, is left unchanged by a
        // new message.
        if (r.size() == 4 && r[3] == "messages" && post) {
            if (!store.find("agent_sessions", r[2]))
                return errorReply(404, "session_not_found");
            const std::string id = newId("msg-");
            // "content" is preferred and "text" accepted in its place; with neither, the message
            // is stored with empty content.
            std::string content = text(payload, "content", text(payload, "text"));
            store.upsert("agent_messages", json{{"message_id", id},
                                                {"session_id", r[2]},
                                                {"role", text(payload, "role", "user")},
                                                {"content", content},
                                                {"created_at", now}});
            return jsonReply(201, json{{"message_id", id}, {"id", id}, {"session_id", r[2]}});
        }
    }
    // Also reached by a known path with another method, such as a GET on "workspaces", which
    // therefore answers 404 and not 405.
    return errorReply(404, "not_found");
}

} // namespace quenlark::cloud
