/*
 * Maps shapes to their names and primary-key fields through one constant table indexed by the
 * enum's value; parsing a name scans the same table and turns the row number back into a kind.
 */
#include "shape/ShapeKind.h"

namespace quenlark::shape {

namespace {
struct ShapeInfo {
    std::string_view name;
    std::string_view primaryKey;
};

// Rows must stay in ShapeKind order: Workspaces has value 3 and so reads the fourth row.
constexpr std::array<ShapeInfo, shapeCount> shapes = {{
    {"agent_sessions", "session_id"},
    {"agent_messages", "message_id"},
    {"agent_parts", "part_id"},
    {"workspaces", "workspace_id"},
    {"workspace_sessions", "workspace_session_id"},
    {"approvals", "approval_id"},
    {"workflow_runs", "run_id"},
    {"devtools_snapshots", "snapshot_id"},
}};
} // namespace

std::string_view shapeName(ShapeKind kind) { return shapes[static_cast<size_t>(kind)].name; }

std::string_view primaryKeyField(ShapeKind kind) { return shapes[static_cast<size_t>(kind)].primaryKey; }

std::optional<ShapeKind> parseShape(std::string_view name) {
    for (size_t i = 0; i < shapeCount; ++i) {
        if (shapes[i].name == name)
            return static_cast<ShapeKind>(i);
    }
    return std::nullopt;
}

} // namespace quenlark::shape
