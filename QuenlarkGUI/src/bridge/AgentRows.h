/*
 * Plain value types for a chat session, its messages and their parts, linked by ids: a message
 * carries its session's id, and a part carries both its message's and its session's. Each is made
 * from JSON by decode, which returns either a whole row or a DecodingError, and can then be
 * compared and hashed by value.
 */
#pragma once
// Rows of the agent chat shapes agent_sessions, agent_messages and
// agent_parts, read strictly. content_json stays the text of a JSON document.

#include "bridge/StoreDate.h"
#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct AgentSessionRow {
    std::string sessionId;
    std::optional<std::string> workspaceId;
    std::optional<std::string> runId;
    std::optional<std::string> agentSlug;
    std::optional<std::string> title;
    std::optional<StoreDate> createdAt;
    std::optional<StoreDate> updatedAt;

    // Returns a reference into the row, so it must not outlive the row.
    const std::string &id() const { return sessionId; }
    static std::expected<AgentSessionRow, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    // Compares every member, not just the id: the same session with a newer updatedAt counts as a
    // different row.
    friend bool operator==(const AgentSessionRow &, const AgentSessionRow &) = default;
    std::size_t hashValue() const;
};

struct AgentMessageRow {
    std::string messageId;
    std::string sessionId;
    std::string role;
    // The 0 is only the start value of a row built by hand; decode overwrites it.
    std::int64_t sequence = 0;
    std::optional<StoreDate> createdAt;

    const std::string &id() const { return messageId; }
    static std::expected<AgentMessageRow, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    friend bool operator==(const AgentMessageRow &, const AgentMessageRow &) = default;
    std::size_t hashValue() const;
};

struct AgentPartRow {
    std::string partId;
    std::string messageId;
    std::string sessionId;
    std::int64_t ordinal = 0;
    std::string kind;
    std::optional<std::string> contentText;
    // Independent of contentText: decode accepts a part with both, one or neither.
    std::optional<std::string> contentJSON;

    const std::string &id() const { return partId; }
    static std::expected<AgentPartRow, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    friend bool operator==(const AgentPartRow &, const AgentPartRow &) = default;
    std::size_t hashValue() const;
};

} // namespace Quenlark
