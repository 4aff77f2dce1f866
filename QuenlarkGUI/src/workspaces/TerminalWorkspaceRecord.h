#pragma once
// The stored form of one terminal tab of a window: what must survive a
// restart plus the facts the sidebar lists about it. A plain value identified
// by `terminalId`, with equality and hashing over all twenty fields and one
// JSON form: fields added later read with their defaults when absent or null
// (`backend` "tmux", `isPinned` false, `rootKind` "terminal"), unknown keys are
// ignored, absent optional fields are left out rather than written as null.
// Points in time are milliseconds since 1970.

#include "workspaces/RunTabRecords.h"
#include "workspaces/TerminalWorkspaceSnapshot.h"

#include "terminal/ExternalAgentKind.h"

namespace Quenlark {

struct TerminalWorkspaceRecord {
    using HijackBinding = Quenlark::HijackBinding;

    QString terminalId;
    QString title;
    QString preview;
    TimePointMs timestamp{};
    TimePointMs createdAt{};
    std::optional<QString> workingDirectory;
    std::optional<QString> command;
    TerminalBackend backend = TerminalBackend::tmux;
    std::optional<QString> rootSurfaceId;
    std::optional<QString> tmuxSocketName;
    std::optional<QString> tmuxSessionName;
    std::optional<QString> sessionId;
    std::optional<QString> runId;
    std::optional<HijackBinding> hijack;
    bool isPinned = false;
    WorkspaceSurfaceKind rootKind = WorkspaceSurfaceKind::terminal;
    std::optional<QString> browserURLString;
    std::optional<ExternalAgentKind> agentKind;
    std::optional<QString> agentSessionId;
    std::optional<TerminalWorkspaceSnapshot> snapshot;

    const QString &id() const { return terminalId; }
    friend bool operator==(const TerminalWorkspaceRecord &, const TerminalWorkspaceRecord &) = default;
};

size_t qHash(const TerminalWorkspaceRecord &record, size_t seed = 0);
nlohmann::json toJson(const TerminalWorkspaceRecord &record);
std::expected<TerminalWorkspaceRecord, DecodingError> terminalWorkspaceRecordFromJson(const nlohmann::json &value,
                                                                                      const CodingPath &path = {});

} // namespace Quenlark
