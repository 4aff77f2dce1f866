#pragma once
// The test environment's workspace list as the remote-mode controller reads
// it from the service: a JSON array of objects, each with the texts
// "workspace_id", "workspace_title" and "state". Pure; any thread.

#include <QByteArray>
#include <QString>

#include <expected>
#include <vector>

namespace Quenlark {

struct E2EWorkspace {
    QString id;
    QString title;
    QString state;
    friend bool operator==(const E2EWorkspace &, const E2EWorkspace &) = default;
};

// The workspaces in list order, or why the body is not such a list (the
// first entry that lacks a member fails it whole).
std::expected<std::vector<E2EWorkspace>, QString> decodeE2EWorkspaces(const QByteArray &body);

} // namespace Quenlark
