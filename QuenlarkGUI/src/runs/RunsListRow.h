#pragma once
// One row of the runs list: a section title or a run with what its row shows
// (expansion, cached nodes, the node-load state, hijack state). Rows are
// built by RunsViewModel from its state and share its list of runs (a row
// points at its run in place, nothing is copied); the list model compares
// them by id and value.

#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "runs/RunsFilter.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct RunsListRow {
    enum class Kind { section, run };
    // What the nodes block of an expanded row shows.
    enum class NodesState { notLoaded, loading, error, list };

    Kind kind = Kind::run;
    RunsSection section = RunsSection::active;
    // The run, inside the list it came with; null for a section title.
    std::shared_ptr<const RunSummary> run;
    // Equal for equal runs of the same id (across lists); 0 for a title.
    std::uint64_t revision = 0;
    bool expanded = false;
    bool firstInSection = false;
    bool lastInSection = false;
    NodesState nodesState = NodesState::notLoaded;
    // The loaded nodes of an expanded run.
    std::shared_ptr<const RunInspection> inspection;
    std::optional<QString> inspectionError;
    bool hijackingThis = false;
    bool hijackBusy = false;

    // The run id, or a section key that no run id can equal.
    std::string_view id() const;
    // Runs compare by revision (the same run of an older list is equal).
    friend bool operator==(const RunsListRow &a, const RunsListRow &b);

    enum Role {
        KindRole = Qt::UserRole + 1,
        SectionTitleRole,
        RunIdRole,
        SlugRole,
        TitleRole,
        StatusRole,
        StatusLabelRole,
        StatusColorRole,
        ShowsProgressRole,
        ProgressRole,
        FailureRatioRole,
        PercentTextRole,
        StartedAtRole,
        FinishedAtRole,
        IsActiveRole,
        ExpandedRole,
        FirstInSectionRole,
        LastInSectionRole,
        NodesStateRole,
        NodesRole,
        InspectionErrorRole,
        IsWaitingApprovalRole,
        HasApprovableRole,
        ShowRetryNodesRole,
        CanCancelRole,
        ErrorJsonRole,
        HijackingRole,
        HijackBusyRole,
    };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const RunsListRow &row, int role);
};

// The first task of an inspection waiting for a decision ("blocked" or
// "waiting-approval", exactly).
const RunTask *pendingApprovalTask(const RunInspection &inspection);

} // namespace Quenlark
