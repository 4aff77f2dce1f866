#pragma once
// The values of the write-action contract: a request (kind and payload text),
// the repository a write acts in, a decision token and a chat message part.

#include "bridge/ActionKind.h"

#include <optional>
#include <string>

namespace Quenlark {

struct ActionRequest {
    ActionKind kind = ActionKind::workspaceCreate;
    std::string payloadJSON;
    friend bool operator==(const ActionRequest &, const ActionRequest &) = default;
};

struct ActionRepoRef {
    std::string owner;
    std::string name;
    friend bool operator==(const ActionRepoRef &, const ActionRepoRef &) = default;
};

enum class ApprovalDecisionToken { approved, rejected };

namespace ApprovalDecisionTokens {
std::string_view text(ApprovalDecisionToken token);
// Exactly "approved" or "rejected".
std::optional<ApprovalDecisionToken> fromText(std::string_view text);
} // namespace ApprovalDecisionTokens

// One part of an appended chat message, written as {"content":…,"type":…}.
struct AgentSessionPartPayload {
    std::string type;
    std::string content;
    friend bool operator==(const AgentSessionPartPayload &, const AgentSessionPartPayload &) = default;
};

} // namespace Quenlark
