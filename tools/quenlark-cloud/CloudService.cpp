/*
 * Answers the requests of a cloud API from the tables of a ShapeStore, with a control surface
 * under /__admin/. Control enters through handle, which routes on the path, checks the bearer
 * token where a route needs one, and returns either a finished reply or a HoldForChange asking the
 * caller to wait. A held live request keeps no state here: passed in again, it is worked out
 * afresh, and liveTimedOut stops it from being held twice. Seeding, admin calls and write routes
 * work on the same m_store that the feed and the listings read, so clients see changes in their
 * next answer.
 */
#include "CloudService.h"

#include "WriteActions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace quenlark::cloud {

namespace {
using nlohmann::json;

CloudReply jsonReply(uint16_t status, const json &body) {
    return CloudReply{status, {{"Content-Type", "application/json"}}, body.dump()};
}

// Gives 0 to 15 for a hex digit in either case and -1 for anything else; percentDecode relies on
// the negative value to spot a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr size_t recordedRequests = 1000;
} // namespace

// Decoding never fails: a '%' without two hex digits after it is copied as it stands, so "100%"
// and "%zz" come out unchanged. plusIsSpace is for form-style text; without it a '+' stays a '+'.
std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (plusIsSpace && text[i] == '+') {
            out += ' ';
            continue;
        }
        // The bound makes sure both digits exist before they are read: "%41" has size 3, and at i
        // = 0 the test 2 < 3 passes, while "%4" is left literal.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash. The loop's own ++i steps over the
                // '%', so only the two digits are skipped here.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Cuts at '&' and the first '=' before decoding, so escaped separators stay inside their value:
// "a=1%262&b" gives a = "1&2" and b = "". When a key is repeated the last value wins, and pairs
// with an empty key are dropped.
std::map<std::string, std::string> parseQuery(std::string_view query, bool plusIsSpace) {
    std::map<std::string, std::string> result;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq), plusIsSpace);
        std::string value =
            eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), plusIsSpace);
        if (!key.empty())
            result[key] = std::move(value);
        // The last pair has to leave the loop here: npos + 1 wraps to 0, so remove_prefix would
        // drop nothing and the loop would not end.
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return result;
}

// Current UTC time with milliseconds, in the form 2026-01-02T09:00:00.000Z. Seconds and
// milliseconds come from one clock reading, so they cannot straddle a second boundary.
std::string isoNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buffer;
}

namespace {
// Handles of one run of the stand-in differ from those of any earlier run.
std::string handleSeed() {
    std::string seed = "h";
    seed += std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return seed;
}
} // namespace

CloudService::CloudService(CloudOptions options) : m_options(std::move(options)), m_store(handleSeed()) {}

// An empty token set switches the check off and lets each request through. Otherwise the bearer
// token must be in the configured set or be an access token that m_oauth accepts.
bool CloudService::authorized(const CloudRequest &request) const {
    if (m_options.tokens.empty())
        return true;
    auto it = request.headers.find("authorization");
    if (it == request.headers.end() || !it->second.starts_with("Bearer "))
        return false;
    // 7 is the length of "Bearer " with its space, which the test above has already matched, so
    // substr cannot run past the end.
    const std::string token = it->second.substr(7);
    return m_options.tokens.contains(token) || m_oauth.acceptsAccessToken(token);
}

// Appends one request to the log that the admin route "requests" returns. Admin calls are left
// out, so reading or clearing the log does not add to it. handle does not call this itself.
void CloudService::record(const CloudRequest &request) {
    if (request.path.starts_with("/__admin/"))
        return;
    json entry = {
        {"method", request.method}, {"target", request.target}, {"path", request.path}, {"query", request.query}};
    if (auto it = request.headers.find("authorization"); it != request.headers.end())
        entry["authorization"] = it->second;
    if (auto it = request.headers.find("electric-handle"); it != request.headers.end())
        entry["electric_handle"] = it->second;
    if (auto it = request.headers.find("host"); it != request.headers.end())
        entry["host"] = it->second;
    // Token request bodies carry codes, verifiers and refresh tokens: not kept.
    if (request.path.starts_with("/api/oauth2/"))
        entry["body"] = "[redacted]";
    else
        entry["body"] = request.body.size() > 4096 ? request.body.substr(0, 4096) : request.body;
    m_requests.push_back(std::move(entry));
    // Drops the oldest entry once the log passes 1000, so memory stays bounded and the newest
    // requests are kept.
    if (m_requests.size() > recordedRequests)
        m_requests.pop_front();
}

// The order of the tests is part of the behaviour, since the first matching path wins. Admin
// routes come first and need no token, so the token set can be replaced whatever it holds at the
// time.
std::variant<CloudReply, HoldForChange> CloudService::handle(const CloudRequest &request, bool liveTimedOut) {
    if (request.path.starts_with("/__admin/"))
        return admin(request);
    if (request.path == "/v1/shape") {
        if (request.method != "GET")
            return jsonReply(405, json{{"message", "method not allowed"}});
        if (!authorized(request))
            return jsonReply(401, json{{"message", "unauthorized"}});
        return shapeFeed(request, liveTimedOut);
    }
    // Must stay ahead of the general /api/ branch: paths the OAuth server claims are answered
    // without the bearer check, which a client still fetching its first token could not pass.
    if (OAuthServer::handles(request.path))
        return m_oauth.handle(request);
    if (request.path.starts_with("/api/")) {
        if (!authorized(request))
            return jsonReply(401, json{{"error", "unauthorized"}});
        if (request.path == "/api/user/workspaces")
            return request.method == "GET" ? userWorkspaces(request)
                                           : jsonReply(405, json{{"error", "method_not_allowed"}});
        // An empty result means the path is not a session path, not that the session is missing;
        // only then does the request go on to the write routes.
        if (auto reply = workspaceSession(request))
            return *reply;
        return applyWriteRoute(m_store, request, m_nextId);
    }
    return jsonReply(404, json{{"message", "not found"}});
}

namespace {
// The columns of a table and their types as "electric-schema" gives them
// (columns holding other values are left out; a client takes them as they come).
std::string schemaOf(const ShapeTable &table) {
    json schema = json::object();
    for (const auto &[column, type] : table.columnTypes)
        schema[column] = {{"type", type}};
    return schema.dump();
}

// A cursor for the next live request: the time in steps of the live hold,
// always past the one the request carried, so the next request differs.
std::string nextCursor(const std::string *requested, uint32_t liveTimeoutMs) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // With a hold of 20000 ms and a clock at 1700000000000 ms the cursor is 85000000. A request
    // that already carries 85000000 gets 85000001. The lower bound of 1 avoids dividing by zero
    // when the hold is set to 0.
    uint64_t cursor = static_cast<uint64_t>(now) / std::max<uint32_t>(liveTimeoutMs, 1);
    if (requested) {
        char *end = nullptr;
        const unsigned long long previous = std::strtoull(requested->c_str(), &end, 10);
        // The whole text has to be a number; a cursor such as "12x" is ignored and the time-based
        // value stands.
        if (end && *end == '\0' && previous >= cursor)
            cursor = previous + 1;
    }
    return std::to_string(cursor);
}
} // namespace

// Works in stages: find the table, build the view, turn the offset into a position in table->log,
// check the handle, hold or slice, then add headers. With m_options.protocol off, rows are always
// sent in full, replies are never cacheable, and the cursor and schema headers are left out.
std::variant<CloudReply, HoldForChange> CloudService::shapeFeed(const CloudRequest &request, bool liveTimedOut) {
    // Returns a pointer into request.query, or null when the parameter is absent, so a missing
    // parameter can be told from an empty one.
    auto param = [&](const char *name) -> const std::string * {
        auto it = request.query.find(name);
        return it == request.query.end() ? nullptr : &it->second;
    };
    const bool protocol = m_options.protocol;
    const std::string *tableName = param("table");
    const std::string *offset = param("offset");
    if (!tableName || !offset)
        return jsonReply(400, json{{"message", "table and offset are required"}});
    ShapeTable *table = m_store.table(*tableName);
    if (!table)
        return jsonReply(400, json{{"message", "unknown table " + *tableName}});
    const std::string *handle = param("handle");
    const bool live = param("live") && *param("live") == "true";

    // The where text: the subscription's params ({} or {"where": ...}) as the
    // core sends them, or the expression itself.
    ShapeView view;
    if (const std::string *where = param("where")) {
        std::string expression = *where;
        if (where->starts_with("{")) {
            const json params = json::parse(*where, nullptr, false);
            // The checks run in this order for a reason: text that fails to parse gives a
            // discarded value, which is not an object, and the const lookup of "where" is only
            // valid once contains has found the key.
            if (!params.is_object() || (params.contains("where") && !params["where"].is_string()))
                return jsonReply(400, json{{"message", "invalid where params"}});
            expression = params.value("where", std::string());
        }
        auto filter = RowFilter::parse(expression);
        if (!filter)
            return jsonReply(400, json{{"message", "unsupported where clause: " + expression}});
        view.filter = std::move(*filter);
    }
    const std::string *replica = param("replica");
    // In protocol mode full rows are opt-in through replica=full; outside it they are the rule.
    view.fullRows = !protocol || (replica && *replica == "full");

    if (protocol && live && *offset == "-1")
        return jsonReply(400, json{{"message", "live requests need an offset other than -1"}});

    auto cacheControl = [&](std::string_view value) {
        return std::string(m_options.noStore || !protocol ? std::string_view("no-store") : value);
    };
    // Index into table->log of the first entry the client has not seen. It stays 0 for offset -1,
    // and equals the log size when the client is up to date.
    size_t position = 0;
    const bool first = *offset == "-1";
    if (*offset == "now") {
        position = table->log.size();
    } else if (!first) {
        if (!handle)
            return jsonReply(400, json{{"message", "handle is required with an offset"}});
        // "0_inf" is the offset given below for the snapshot of an empty shape, so a client that
        // sends it back reads the log from its start.
        auto parsed = *offset == "0_inf" ? std::optional<size_t>(0) : ShapeStore::parseOffset(*offset);
        // A malformed offset is an error only with the current handle. With another handle it
        // passes as position 0, because the check below then tells the client to refetch, which
        // matters more than the offset.
        if (!parsed && *handle == table->handle)
            return jsonReply(400, json{{"message", "bad offset"}});
        position = parsed.value_or(0);
    }
    // At offset -1 a handle only keeps the request clear of cached answers.
    if (!first && handle && *handle != table->handle) {
        // An old generation (or a handle we never gave): the client starts over.
        auto retired = table->retired.find(*handle);
        // The mode kept for a retired handle picks the form of the answer: status 200 with the
        // control message, or 409 with the same body. A handle not found in retired gets 409.
        const bool control = retired != table->retired.end() && retired->second == RefetchMode::ControlMessage;
        CloudReply reply = jsonReply(control ? 200 : 409, json::parse(R"([{"headers":{"control":"must-refetch"}}])"));
        reply.headers.emplace_back("electric-handle", table->handle);
        reply.headers.emplace_back("electric-offset", "-1");
        reply.headers.emplace_back("Cache-Control", cacheControl("public, max-age=60, must-revalidate"));
        return reply;
    }
    if (position > table->log.size())
        return jsonReply(400, json{{"message", "offset out of bounds for this shape"}});
    // Holds only when the client has reached the end of the log. The test looks at the whole
    // table, not the filter, so a client behind the end is answered at once even if no newer entry
    // matches. With liveTimedOut set, the request falls through and is answered from the log end.
    if (live && position == table->log.size() && !liveTimedOut)
        return HoldForChange{table->name, m_options.liveTimeoutMs};

    // The protocol's first answer is the snapshot, never up to date: the
    // client learns that from its next request.
    const bool markUpToDate = !(protocol && first);
    ShapeSlice slice;
    // "now" skips the history: the slice starts at the log end, is marked up to date and gives the
    // client an offset to continue from. The overload without a view serves unfiltered requests
    // that do not ask for full rows; all others need the view.
    if (*offset == "now")
        slice = m_store.slice(*table, table->log.size(), 0, true);
    else if (!view.fullRows && view.filter.empty())
        slice = m_store.slice(*table, position, m_options.chunkRows, markUpToDate);
    else
        slice = m_store.slice(*table, view, position, m_options.chunkRows, markUpToDate);
    if (protocol && first && slice.offset == "0_0")
        slice.offset = "0_inf"; // the snapshot of an empty shape
    CloudReply reply;
    reply.status = 200;
    reply.shared = std::move(slice.body);
    reply.chunked = protocol && m_options.chunked;
    reply.headers = {{"Content-Type", "application/json"},
                     {"Cache-Control", cacheControl(live ? "public, max-age=5, stale-while-revalidate=5"
                                                         : "public, max-age=604800, s-maxage=3600, "
                                                           "stale-while-revalidate=2629746")},
                     {"electric-handle", table->handle},
                     {"electric-offset", slice.offset}};
    // The header's presence is the signal, so its value stays empty.
    if (slice.upToDate)
        reply.headers.emplace_back("electric-up-to-date", "");
    if (protocol) {
        // Live replies carry a cursor so that the next poll has a new URL and is not met by a
        // cached answer; the schema goes on the other replies only.
        if (live)
            reply.headers.emplace_back("electric-cursor", nextCursor(param("cursor"), m_options.liveTimeoutMs));
        else
            reply.headers.emplace_back("electric-schema", schemaOf(*table));
    }
    return reply;
}

CloudReply CloudService::admin(const CloudRequest &request) {
    std::string_view rest = std::string_view(request.path).substr(std::string_view("/__admin/").size());
    // Takes the next path segment and moves the view past it: for "rows/workspaces/ws-demo" three
    // calls give "rows", "workspaces" and "ws-demo". Decoding follows the cut, so an escaped slash
    // stays within its segment. Once the path is used up it returns an empty string.
    auto splitNext = [](std::string_view &text) {
        size_t slash = text.find('/');
        std::string part = percentDecode(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
        return part;
    };
    const std::string what = splitNext(rest);
    json body;
    // Parsed ahead of the routing, so a malformed body is refused on each admin route, even one
    // that ignores its body. An empty body leaves a JSON null.
    if (!request.body.empty()) {
        body = json::parse(request.body, nullptr, false);
        if (body.is_discarded())
            return jsonReply(400, json{{"error", "invalid_json"}});
    }
    const auto &m = request.method;

    if (what == "oauth")
        return m_oauth.admin(request);
    if (what == "health")
        return jsonReply(200, json{{"ok", true}});
    if (what == "rows") {
        const std::string tableName = splitNext(rest);
        ShapeTable *table = m_store.table(tableName);
        if (!table)
            return jsonReply(404, json{{"error", "unknown_table"}});
        if (m == "GET") {
            json rows = json::array();
            for (const auto &[pk, row] : table->rows)
                rows.push_back(row);
            return jsonReply(200, rows);
        }
        if (m == "POST") {
            // A single object is treated as a list of one. Rows are stored one by one, so those
            // ahead of a row without a key stay in the table when the call returns 400.
            json rows = body.is_array() ? body : json::array({body});
            json keys = json::array();
            for (auto &row : rows) {
                auto key = m_store.upsert(tableName, row);
                if (!key)
                    return jsonReply(400, json{{"error", "row_without_key"}});
                keys.push_back(*key);
            }
            return jsonReply(200, json{{"keys", keys}});
        }
        if (m == "DELETE") {
            const std::string pk = splitNext(rest);
            return m_store.remove(tableName, pk) ? jsonReply(200, json{{"deleted", pk}})
                                                 : jsonReply(404, json{{"error", "no_such_row"}});
        }
    }
    if (what == "generate" && m == "POST") {
        // Synthetic rows of about `bytes` bytes each, keys "<prefix><n>".
        const std::string tableName = splitNext(rest);
        ShapeTable *table = m_store.table(tableName);
        if (!table)
            return jsonReply(404, json{{"error", "unknown_table"}});
        const size_t count = std::stoul(request.query.contains("count") ? request.query.at("count") : "0");
        const size_t bytes = std::stoul(request.query.contains("bytes") ? request.query.at("bytes") : "1024");
        const std::string prefix = request.query.contains("prefix") ? request.query.at("prefix") : "g-";
        const std::string now = isoNow();
        for (size_t i = 0; i < count; ++i) {
            json row = {{table->pkField, prefix + std::to_string(i)},
                        {"status", "running"},
                        {"name", "row"},
                        {"created_at", now},
                        {"updated_at", now}};
            // Estimates the row's size with the padding field's name and punctuation but no
            // content. If the row alone is 140 bytes, base is 152, and a target of 1024 adds 872
            // characters. The comparison below matters because the sizes are unsigned: for a
            // target under base the subtraction would wrap to a huge length.
            const size_t base = row.dump().size() + 12;
            row["padding"] = std::string(bytes > base ? bytes - base : 0, 'x');
            m_store.upsert(tableName, std::move(row));
        }
        return jsonReply(200, json{{"generated", count}, {"log", table->log.size()}});
    }
    if (what == "refetch" && m == "POST") {
        const std::string tableName = splitNext(rest);
        if (!m_store.table(tableName))
            return jsonReply(404, json{{"error", "unknown_table"}});
        // The mode decides how shapeFeed answers clients that still hold the old handle; anything
        // but "control" means status 409. The table is looked up again below to report the new
        // handle.
        const bool control = request.query.contains("mode") && request.query.at("mode") == "control";
        m_store.rotateHandle(tableName, control ? RefetchMode::ControlMessage : RefetchMode::Status409);
        return jsonReply(200, json{{"handle", m_store.table(tableName)->handle}});
    }
    if (what == "tokens" && m == "POST") {
        if (!body.is_object() || !body.contains("tokens") || !body["tokens"].is_array())
            return jsonReply(400, json{{"error", "tokens must be an array"}});
        // The list replaces the old set instead of adding to it, and entries that are not strings
        // are skipped. Ending up with no tokens turns the bearer check in authorized off.
        m_options.tokens.clear();
        for (const auto &token : body["tokens"])
            if (token.is_string())
                m_options.tokens.insert(token.get<std::string>());
        return jsonReply(200, json{{"ok", true}});
    }
    if (what == "options" && m == "POST") {
        // Each option is changed only if its key is present, so a partial body keeps the other
        // settings; contains is false on a null, so an empty body changes nothing. Chunks are held
        // to at least one row so that a slice can move forward.
        if (body.contains("chunk_rows"))
            m_options.chunkRows = std::max<size_t>(1, body["chunk_rows"].get<size_t>());
        if (body.contains("live_timeout_ms"))
            m_options.liveTimeoutMs = body["live_timeout_ms"].get<uint32_t>();
        if (body.contains("workspaces_form"))
            m_options.workspacesEnvelope = body["workspaces_form"] == "envelope";
        // Pairs each key with a pointer to its setting, so one loop body serves all three. Values
        // that are not booleans are ignored.
        for (auto [name, flag] : {std::pair{"protocol", &m_options.protocol}, std::pair{"no_store", &m_options.noStore},
                                  std::pair{"chunked", &m_options.chunked}})
            if (body.contains(name) && body[name].is_boolean())
                *flag = body[name].get<bool>();
        return jsonReply(200, json{{"ok", true}});
    }
    if (what == "faults") {
        if (m == "DELETE") {
            m_faults.clear();
            return jsonReply(200, json{{"ok", true}});
        }
        std::string error;
        if (m == "POST" && m_faults.add(body, error))
            return jsonReply(200, json{{"ok", true}});
        return jsonReply(400, json{{"error", error}});
    }
    if (what == "requests") {
        if (m == "DELETE") {
            m_requests.clear();
            return jsonReply(200, json{{"ok", true}});
        }
        // Entries come oldest first, as record appended them.
        return jsonReply(200, json(m_requests));
    }
    return jsonReply(404, json{{"error", "unknown_admin_route"}});
}

CloudReply CloudService::userWorkspaces(const CloudRequest &request) {
    // The signed-in user's workspaces as the REST listing gives them: the
    // title under both names the app's readers know, at most `limit` entries.
    size_t limit = std::numeric_limits<size_t>::max();
    if (auto it = request.query.find("limit"); it != request.query.end()) {
        char *end = nullptr;
        const long long value = std::strtoll(it->second.c_str(), &end, 10);
        if (end && *end == '\0')
            limit = value < 0 ? 0 : static_cast<size_t>(value);
    }
    json list = json::array();
    // Relies on the store having a table named "workspaces".
    for (const auto &[id, row] : m_store.table("workspaces")->rows) {
        if (list.size() >= limit)
            break;
        json entry{{"workspace_id", id},
                   {"title", row.value("name", std::string())},
                   {"workspace_title", row.value("name", std::string())},
                   {"state", row.value("status", std::string())}};
        // These fields are copied only when they hold a value, so a reader sees a missing key, not
        // a null.
        for (const char *key : {"repo_owner", "repo_name", "created_at"})
            if (row.contains(key) && !row[key].is_null())
                entry[key] = row[key];
        if (row.contains("updated_at") && !row["updated_at"].is_null())
            entry["last_accessed_at"] = row["updated_at"];
        list.push_back(std::move(entry));
    }
    if (m_options.workspacesEnvelope)
        return jsonReply(200, json{{"workspaces", list}});
    return jsonReply(200, list);
}

// Returns no value when the path is not a session path, which lets handle try the write routes. A
// match is settled here, including 405 for methods other than GET. Owner and repo only have to be
// present; the row is found by id alone.
std::optional<CloudReply> CloudService::workspaceSession(const CloudRequest &request) {
    // /api/repos/<owner>/<repo>/workspace/sessions/<id>, the id one segment.
    static const std::string prefix = "/api/repos/";
    if (!request.path.starts_with(prefix))
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = prefix.size();
    // The <= keeps an empty last segment: ".../sessions/s1" gives five parts, while
    // ".../sessions/s1/" gives six and so does not match. With < the trailing slash would go
    // unnoticed.
    while (start <= request.path.size()) {
        const size_t slash = request.path.find('/', start);
        parts.push_back(request.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (parts.size() != 5 || parts[2] != "workspace" || parts[3] != "sessions")
        return std::nullopt;
    if (request.method != "GET")
        return jsonReply(405, json{{"error", "method_not_allowed"}});
    const auto &rows = m_store.table("workspace_sessions")->rows;
    const auto found = rows.find(parts[4]);
    if (found == rows.end())
        return jsonReply(404, json{{"error", "not_found"}});
    return jsonReply(200, found->second);
}

// Loads rows from an object that maps table names to arrays. It stops at the first problem, with
// error naming the table; rows stored before that point remain. error is left untouched on
// success.
bool CloudService::seed(const nlohmann::json &tables, std::string &error) {
    if (!tables.is_object()) {
        error = "seed must be a JSON object of tables";
        return false;
    }
    for (const auto &[name, rows] : tables.items()) {
        if (!m_store.table(name) || !rows.is_array()) {
            error = "seed: unknown table or rows not an array: " + name;
            return false;
        }
        for (const auto &row : rows) {
            if (!m_store.upsert(name, row)) {
                error = "seed: a row of " + name + " has no key";
                return false;
            }
        }
    }
    return true;
}

// Fills the tables with linked sample rows: the runs belong to ws-demo, and the pending approval
// names run-4. Change the ids together or these links break.
void CloudService::seedDemo() {
    const std::string now = isoNow();
    m_store.upsert("workspaces", json{{"workspace_id", "ws-demo"},
                                      {"repo_owner", "acme"},
                                      {"repo_name", "app"},
                                      {"name", "demo"},
                                      {"status", "running"},
                                      {"engine_id", "default"},
                                      {"created_at", now},
                                      {"updated_at", now}});
    m_store.upsert("workspaces", json{{"workspace_id", "ws-api"},
                                      {"repo_owner", "acme"},
                                      {"repo_name", "api"},
                                      {"name", "api-migration"},
                                      {"status", "suspended"},
                                      {"engine_id", "default"},
                                      {"created_at", "2026-01-02T09:00:00Z"},
                                      {"updated_at", "2026-01-03T17:30:00Z"}});
    m_store.upsert("workspaces", json{{"workspace_id", "ws-docs"},
                                      {"repo_owner", "acme"},
                                      {"repo_name", "docs"},
                                      {"name", "docs-preview"},
                                      {"status", "running"},
                                      {"engine_id", "default"},
                                      {"created_at", "2026-01-04T08:15:00Z"},
                                      {"updated_at", "2026-01-04T08:15:00Z"}});
    // One status per run, read as statuses[i - 1], so the loop bound must match the number of
    // entries. run-4 gets "waiting-approval", which is why the approval below points to it.
    const char *statuses[] = {"running", "finished", "failed", "waiting-approval"};
    for (int i = 1; i <= 4; ++i) {
        const std::string id = "run-" + std::to_string(i);
        m_store.upsert("workflow_runs", json{{"run_id", id},
                                             {"engine_id", "default"},
                                             {"workspace_id", "ws-demo"},
                                             {"workflow_slug", "review"},
                                             {"status", statuses[i - 1]},
                                             {"created_at", now},
                                             {"updated_at", now},
                                             {"started_at", now}});
    }
    m_store.upsert("approvals", json{{"approval_id", "ap-1"},
                                     {"run_id", "run-4"},
                                     {"node_id", "gate"},
                                     {"status", "pending"},
                                     {"created_at", now}});
}

} // namespace quenlark::cloud
