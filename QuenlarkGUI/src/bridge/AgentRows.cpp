/*
 * Decodes the three agent chat rows from JSON and hashes them. Each decode hands the object and
 * its path to a StoreRowReader, fills a local row member by member and asks the reader for an
 * error at the end. Each hashValue folds the same members into one seed, so a new member has to be
 * added to both functions.
 */
#include "bridge/AgentRows.h"

#include "bridge/HashCombine.h"
#include "bridge/StoreRowReader.h"

namespace Quenlark {

std::expected<AgentSessionRow, DecodingError> AgentSessionRow::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    StoreRowReader r(json, path);
    AgentSessionRow row;
    row.sessionId = r.text("session_id");
    row.workspaceId = r.optionalText("workspace_id");
    row.runId = r.optionalText("run_id");
    row.agentSlug = r.optionalText("agent_slug");
    row.title = r.optionalText("title");
    row.createdAt = r.optionalDate("created_at");
    row.updatedAt = r.optionalDate("updated_at");
    // One check after the last read covers all members; on an error the partly filled row is
    // dropped and only the error is returned.
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

std::size_t AgentSessionRow::hashValue() const {
    // Hashes just the members the defaulted operator== compares. Hashing anything equality ignores
    // would let equal rows get different hashes.
    std::size_t seed = 0;
    hashCombine(seed, sessionId);
    hashCombine(seed, workspaceId);
    hashCombine(seed, runId);
    hashCombine(seed, agentSlug);
    hashCombine(seed, title);
    hashCombine(seed, createdAt);
    hashCombine(seed, updatedAt);
    return seed;
}

std::expected<AgentMessageRow, DecodingError> AgentMessageRow::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    StoreRowReader r(json, path);
    AgentMessageRow row;
    row.messageId = r.text("message_id");
    row.sessionId = r.text("session_id");
    row.role = r.text("role");
    // The sequence is read as a required member, while the creation date below may be absent.
    row.sequence = r.integer("sequence");
    row.createdAt = r.optionalDate("created_at");
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

std::size_t AgentMessageRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, messageId);
    hashCombine(seed, sessionId);
    hashCombine(seed, role);
    hashCombine(seed, sequence);
    hashCombine(seed, createdAt);
    return seed;
}

std::expected<AgentPartRow, DecodingError> AgentPartRow::decode(const nlohmann::json &json, const CodingPath &path) {
    StoreRowReader r(json, path);
    AgentPartRow row;
    row.partId = r.text("part_id");
    row.messageId = r.text("message_id");
    row.sessionId = r.text("session_id");
    row.ordinal = r.integer("ordinal");
    // Taken as plain text, so a kind unknown to this code still decodes.
    row.kind = r.text("kind");
    row.contentText = r.optionalText("content_text");
    // Read as a string and not parsed here, so its content is not checked as JSON.
    row.contentJSON = r.optionalText("content_json");
    if (r.error())
        return std::unexpected(*r.error());
    return row;
}

std::size_t AgentPartRow::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, partId);
    hashCombine(seed, messageId);
    hashCombine(seed, sessionId);
    hashCombine(seed, ordinal);
    hashCombine(seed, kind);
    hashCombine(seed, contentText);
    hashCombine(seed, contentJSON);
    return seed;
}

} // namespace Quenlark
