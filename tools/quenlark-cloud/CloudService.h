// The stand-in's request handling, apart from sockets: the shape feed, the
// write routes and the admin routes that tests use to change data and script
// faults. The server (HttpServer) feeds it parsed requests on its one I/O
// thread and carries out what it answers.
#pragma once

#include "FaultScript.h"
#include "OAuthServer.h"
#include "ShapeStore.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenlark::cloud {

struct CloudRequest {
    std::string method;
    std::string target;                         // as received
    std::string path;                           // target up to "?"
    std::map<std::string, std::string> query;   // percent-decoded
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct CloudReply {
    uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A body served from the shape log without a copy; when it has pieces it
    // is the body (and `body` is empty).
    SharedText shared{};
    bool chunked = false; // sent with Transfer-Encoding: chunked instead of a length
};

// Wait for a change of `table` (or for `timeoutMs`), then ask again.
struct HoldForChange {
    std::string table;
    uint32_t timeoutMs = 0;
};

struct CloudOptions {
    std::set<std::string> tokens{"test-token"}; // accepted bearers; empty: no auth
    size_t chunkRows = 500;                     // row messages per catch-up response
    uint32_t liveTimeoutMs = 20000;             // how long a live request is held
    bool workspacesEnvelope = false;            // GET /api/user/workspaces as {"workspaces": [...]}
    // The shape feed as the protocol's service answers: updates as the key and
    // the changed columns, the first answer to offset -1 not up to date, live
    // requests refused at offset -1, "electric-schema" and "electric-cursor",
    // and caching answers. Off: whole rows in updates, an up-to-date first
    // answer, "no-store" everywhere.
    bool protocol = true;
    bool noStore = false; // "Cache-Control: no-store" on every shape answer, also in protocol mode
    bool chunked = true;  // shape bodies sent chunked (protocol mode only), as the service sends them
};

class CloudService {
public:
    explicit CloudService(CloudOptions options);

    ShapeStore &store() { return m_store; }
    OAuthServer &oauth() { return m_oauth; }
    const CloudOptions &options() const { return m_options; }

    // The fault that takes this request, if any (consumed).
    std::optional<Fault> takeFault(const CloudRequest &request) { return m_faults.take(request.method, request.path); }

    // Answers a request; a live shape request with nothing new is held unless
    // `liveTimedOut` says its wait is over.
    std::variant<CloudReply, HoldForChange> handle(const CloudRequest &request, bool liveTimedOut = false);

    // Keeps the request in the log that GET /__admin/requests shows (not admin requests).
    void record(const CloudRequest &request);

    // Seeds rows from a JSON object {"table": [rows...]}.
    bool seed(const nlohmann::json &tables, std::string &error);
    // Demo data: a few runs, approvals and workspaces.
    void seedDemo();

private:
    std::variant<CloudReply, HoldForChange> shapeFeed(const CloudRequest &request, bool liveTimedOut);
    CloudReply userWorkspaces(const CloudRequest &request);
    // GET /api/repos/<owner>/<repo>/workspace/sessions/<id>: 200 when the session row exists, else 404.
    std::optional<CloudReply> workspaceSession(const CloudRequest &request);
    CloudReply writeRoute(const CloudRequest &request);
    CloudReply admin(const CloudRequest &request);
    bool authorized(const CloudRequest &request) const;

    CloudOptions m_options;
    ShapeStore m_store;
    OAuthServer m_oauth;
    FaultScript m_faults;
    std::deque<nlohmann::json> m_requests; // the latest requests, for tests
    uint64_t m_nextId = 1;
};

// Percent-decoding of a query value ("+" stays "+" unless `plusIsSpace`; the
// core encodes spaces as %20, form-encoding clients as "+").
std::string percentDecode(std::string_view text, bool plusIsSpace = false);
// Splits "a=b&c=d" into decoded pairs; a later key replaces an earlier one.
std::map<std::string, std::string> parseQuery(std::string_view query, bool plusIsSpace = false);
// Current time as ISO-8601 UTC with milliseconds.
std::string isoNow();

} // namespace quenlark::cloud
