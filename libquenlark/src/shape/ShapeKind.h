// The eight shapes the core mirrors: names (which are also table names) and
// the primary-key field of their rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlark::shape {

enum class ShapeKind : uint8_t {
    AgentSessions,
    AgentMessages,
    AgentParts,
    Workspaces,
    WorkspaceSessions,
    Approvals,
    WorkflowRuns,
    DevtoolsSnapshots,
};

inline constexpr size_t shapeCount = 8;

// Every shape in kind order (the order tables are created and cleaned up in).
inline constexpr std::array<ShapeKind, shapeCount> allShapes = {
    ShapeKind::AgentSessions,     ShapeKind::AgentMessages, ShapeKind::AgentParts,   ShapeKind::Workspaces,
    ShapeKind::WorkspaceSessions, ShapeKind::Approvals,     ShapeKind::WorkflowRuns, ShapeKind::DevtoolsSnapshots,
};

// Shape and table name, e.g. "agent_sessions".
std::string_view shapeName(ShapeKind kind);
// Primary-key field of a row, e.g. "session_id".
std::string_view primaryKeyField(ShapeKind kind);
// Exact, case-sensitive match against the eight names; anything else is none.
std::optional<ShapeKind> parseShape(std::string_view name);

} // namespace quenlark::shape
