#pragma once
// The workspace switcher's values: one listed workspace (from the REST
// fetcher or a live cache row), a repository to filter by, and the deleter
// seam with its store-backed form. Pure apart from the deleter.

#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkStore.h"
#include "bridge/ShapeRows.h"
#include "bridge/StoreDate.h"
#include "remote/RemoteWorkspaceFetcher.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

enum class WorkspaceSource { local, remote };

struct SwitcherRepoRef {
    QString owner;
    QString name;

    // Both present and non-empty once trimmed; holds the trimmed texts.
    static std::optional<SwitcherRepoRef> make(const std::optional<std::string> &owner,
                                               const std::optional<std::string> &name);
    QString id() const { return owner + u'/' + name; }
    bool operator==(const SwitcherRepoRef &) const = default;
};

struct SwitcherWorkspace {
    std::string id;
    std::optional<std::string> repoOwner;
    std::optional<std::string> repoName;
    std::string title;
    std::string state;
    std::optional<StoreDate> lastAccessedAt;
    std::optional<StoreDate> lastActivityAt;
    std::optional<StoreDate> createdAt;
    WorkspaceSource source = WorkspaceSource::remote;

    static SwitcherWorkspace fromDTO(const UserWorkspaceDTO &dto);
    // Repository fields the row lacks come from the shown item with its id.
    static SwitcherWorkspace fromRow(const WorkspaceRow &row, const std::map<std::string, SwitcherWorkspace> &shown);

    QString repoLabel() const;
    StoreDate recencyDate() const;
    std::optional<SwitcherRepoRef> repoRef() const { return SwitcherRepoRef::make(repoOwner, repoName); }
    bool operator==(const SwitcherWorkspace &) const = default;
};

// Switcher order: the later recency first, then the greater id.
bool isMoreRecent(const SwitcherWorkspace &a, const SwitcherWorkspace &b);
void sortSwitcherItems(std::vector<SwitcherWorkspace> &items);
// Items of the repository (trimmed, exact); all with no filter.
std::vector<SwitcherWorkspace> filterSwitcherItems(const std::vector<SwitcherWorkspace> &items,
                                                   const std::optional<SwitcherRepoRef> &filter);
// The distinct complete repositories, by owner then name, case-insensitively.
std::vector<SwitcherRepoRef> availableSwitcherRepos(const std::vector<SwitcherWorkspace> &items);
// "—" for no date, else the date relative to `now` in abbreviated units.
QString switcherRecencyText(const StoreDate &date, const StoreDate &now);

struct WorkspaceDeleteFailure {
    bool authExpired = false;
    QString description;
};

class WorkspaceDeleter {
public:
    virtual ~WorkspaceDeleter() = default;
    virtual QCoro::Task<std::expected<void, WorkspaceDeleteFailure>> deleteWorkspace(SwitcherWorkspace item) = 0;
};

// Deletes through the live store's write path and waits for the workspaces
// shape to echo the change. An item without a complete repository fails
// with "missing repo_owner/repo_name for remote write".
class StoreWorkspaceDeleter final : public WorkspaceDeleter {
public:
    using Dispatch =
        std::function<QCoro::Task<QuenlarkStore::WriteResult>(ActionRequest, std::optional<std::string> echoTable)>;
    explicit StoreWorkspaceDeleter(QuenlarkStore *store);
    explicit StoreWorkspaceDeleter(Dispatch dispatch) : m_dispatch(std::move(dispatch)) {}

    QCoro::Task<std::expected<void, WorkspaceDeleteFailure>> deleteWorkspace(SwitcherWorkspace item) override;

private:
    Dispatch m_dispatch;
};

} // namespace Quenlark
