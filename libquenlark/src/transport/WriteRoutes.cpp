/*
 * Turns a write action's kind into an HTTP method and a concrete path. resolveRoute finds the
 * kind's entry in a constant table through findRoute, then walks the path template once from left
 * to right, putting the percent-encoded text of a payload member in place of each placeholder.
 * Failures come back as NetError values, which routeFailureBody turns into a JSON body. Nothing is
 * kept between calls.
 */
#include "transport/WriteRoutes.h"

#include "transport/UriEncoding.h"

#include <new>

namespace quenlark::transport {

namespace {

// Field names stand in the order owner, repo, id, and an empty third name marks a template without
// "{id}". The array size must equal the number of entries: a larger one would add blank routes
// that match an empty kind.
constexpr std::array<Route, 14> routeTable = {{
    {"workspace.create", HttpMethod::Post, "/api/repos/{owner}/{repo}/workspaces", {"repo_owner", "repo_name", ""}},
    {"workspace.delete",
     HttpMethod::Delete,
     "/api/repos/{owner}/{repo}/workspaces/{id}",
     {"repo_owner", "repo_name", "workspace_id"}},
    {"workspace.suspend",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/workspaces/{id}/suspend",
     {"repo_owner", "repo_name", "workspace_id"}},
    {"workspace.resume",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/workspaces/{id}/resume",
     {"repo_owner", "repo_name", "workspace_id"}},
    {"workspace.fork",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/workspaces/{id}/fork",
     {"repo_owner", "repo_name", "workspace_id"}},
    {"workspace_snapshot.create",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/workspaces/{id}/snapshot",
     {"repo_owner", "repo_name", "workspace_id"}},
    {"workspace_snapshot.delete",
     HttpMethod::Delete,
     "/api/repos/{owner}/{repo}/workspace-snapshots/{id}",
     {"repo_owner", "repo_name", "snapshot_id"}},
    {"workflow_run.cancel",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/runs/{id}/cancel",
     {"repo_owner", "repo_name", "run_id"}},
    {"workflow_run.rerun",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/runs/{id}/rerun",
     {"repo_owner", "repo_name", "run_id"}},
    {"workflow_run.resume",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/runs/{id}/resume",
     {"repo_owner", "repo_name", "run_id"}},
    {"approval.decide",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/approvals/{id}/decide",
     {"repo_owner", "repo_name", "approval_id"}},
    {"agent_session.create",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/agent/sessions",
     {"repo_owner", "repo_name", ""}},
    {"agent_session.delete",
     HttpMethod::Delete,
     "/api/repos/{owner}/{repo}/agent/sessions/{id}",
     {"repo_owner", "repo_name", "session_id"}},
    {"agent_session.append_message",
     HttpMethod::Post,
     "/api/repos/{owner}/{repo}/agent/sessions/{id}/messages",
     {"repo_owner", "repo_name", "session_id"}},
}};

// Entry i belongs to fields[i] of a route. Templates must hold the placeholders in this order too,
// because the search only moves forward.
constexpr std::array<std::string_view, 3> placeholders = {"{owner}", "{repo}", "{id}"};

} // namespace

// Compares kinds exactly, case included, and returns null when none matches. The pointer refers to
// static storage, so it stays valid after the call.
const Route *findRoute(std::string_view kind) {
    for (const Route &route : routeTable)
        if (route.kind == kind)
            return &route;
    return nullptr;
}

NetResult<ResolvedRoute> resolveRoute(std::string_view kind, const core::JsonMembers &payload) {
    const Route *route = findRoute(kind);
    if (!route)
        return std::unexpected(NetError::UnknownActionKind);
    // Checked after the kind, so an unknown kind is reported first even when the payload is also
    // unusable.
    if (!payload.isObject())
        return std::unexpected(NetError::InvalidPayload);
    try {
        ResolvedRoute resolved;
        resolved.method = route->method;
        std::string_view remaining = route->pathTemplate;
        // Stops at the first empty field name, so a create route fills two placeholders and
        // ignores the third.
        for (size_t i = 0; i < route->fields.size() && !route->fields[i].empty(); ++i) {
            const core::JsonMembers::Member *member = payload.find(route->fields[i]);
            if (!member)
                return std::unexpected(NetError::MissingField);
            // A string as is, an integer in decimal ("-" when negative).
            if (member->type == core::JsonMembers::Type::Other)
                return std::unexpected(NetError::InvalidPayload);
            const std::string &value = member->text;
            // A segment of "." or ".." would move the request to another route.
            if (value == "." || value == "..")
                return std::unexpected(NetError::InvalidPayload);
            // Not finding it means the table entry names a field that its template has no place
            // for.
            const size_t at = remaining.find(placeholders[i]);
            if (at == std::string_view::npos)
                return std::unexpected(NetError::MissingField);
            // For workspace.delete with "a b", "r" and "7", the path grows to "/api/repos/a%20b",
            // then "/api/repos/a%20b/r", and ends as "/api/repos/a%20b/r/workspaces/7".
            resolved.path.append(remaining.substr(0, at));
            // Encoding turns a slash in the value into "%2F", so the value stays within one path
            // segment. The inserted text is not searched again, since the next search runs on the
            // remaining template.
            appendPercentEncoded(resolved.path, value);
            remaining.remove_prefix(at + placeholders[i].size());
        }
        // The text after the last placeholder, such as "/suspend"; empty when the template ends in
        // "{id}".
        resolved.path.append(remaining);
        return resolved;
    } catch (const std::bad_alloc &) {
        return std::unexpected(NetError::OutOfMemory);
    }
}

std::string_view routeFailureBody(NetError error) {
    // The bodies are string literals, so the returned view outlives the call.
    switch (error) {
    case NetError::UnknownActionKind: return R"({"error":"unknown_action_kind"})";
    case NetError::MissingField: return R"({"error":"missing_field"})";
    case NetError::InvalidPayload: return R"({"error":"invalid_payload"})";
    // OutOfMemory ends up here, along with any code not named above.
    default: return R"({"error":"route_resolution_failed"})";
    }
}

} // namespace quenlark::transport
