// The REST route of every write action kind, and how a route's path is
// filled from the action's JSON payload.
#pragma once

#include "base/JsonMembers.h"
#include "transport/HttpClient.h"
#include "transport/NetError.h"

#include <array>
#include <string>
#include <string_view>

namespace quenlark::transport {

struct Route {
    std::string_view kind;
    HttpMethod method;
    std::string_view pathTemplate;          // "{owner}", "{repo}" and maybe "{id}"
    std::array<std::string_view, 3> fields; // payload members for owner, repo, id ("" when unused)
};

struct ResolvedRoute {
    std::string path;
    HttpMethod method = HttpMethod::Post;
};

// The fourteen routes, looked up by the exact action kind.
const Route *findRoute(std::string_view kind);

// The filled path from the parsed payload: UnknownActionKind, InvalidPayload
// (not a JSON object, a member of the wrong type, or a segment that would be
// "." or ".."), MissingField or OutOfMemory.
NetResult<ResolvedRoute> resolveRoute(std::string_view kind, const core::JsonMembers &payload);

// The JSON error body a write ack carries for a route failure.
std::string_view routeFailureBody(NetError error);

} // namespace quenlark::transport
