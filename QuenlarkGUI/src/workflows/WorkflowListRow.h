#pragma once
// One row of the workflow list: the workflow, the status of its newest run
// when one is known, and whether it is the selected one. Its roles are the
// row's texts and Theme colour names, made when the list shows them. Pure
// values, any thread.

#include "models/RunStatus.h"
#include "models/Workflow.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <optional>
#include <string>

namespace Quenlark {

struct WorkflowListRow {
    Workflow workflow;
    std::optional<RunStatus> lastRun;
    bool selected = false;

    const std::string &id() const { return workflow.id; }
    friend bool operator==(const WorkflowListRow &, const WorkflowListRow &) = default;

    // statusText: the workflow's status in capitals, "" without one;
    // lastRunText: "LAST " and the run's status, "" without a run; the
    // colours fall back to "textTertiary".
    enum Role {
        WorkflowIdRole = Qt::UserRole + 1,
        NameRole,
        PathRole,
        StatusTextRole,
        StatusColorRole,
        LastRunTextRole,
        LastRunColorRole,
        SelectedRole,
    };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const WorkflowListRow &row, int role);
};

} // namespace Quenlark
