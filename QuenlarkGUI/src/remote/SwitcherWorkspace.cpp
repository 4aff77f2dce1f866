#include "remote/SwitcherWorkspace.h"

#include "bridge/ActionContractError.h"
#include "foundation/DateFormatters.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace Quenlark {

namespace {

std::optional<QString> nonEmptyTrimmed(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    QString value = QString::fromStdString(*text).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SwitcherRepoRef> SwitcherRepoRef::make(const std::optional<std::string> &owner,
                                                     const std::optional<std::string> &name) {
    auto o = nonEmptyTrimmed(owner);
    auto n = nonEmptyTrimmed(name);
    if (!o || !n)
        return std::nullopt;
    return SwitcherRepoRef{*o, *n};
}

SwitcherWorkspace SwitcherWorkspace::fromDTO(const UserWorkspaceDTO &dto) {
    SwitcherWorkspace item;
    item.id = dto.workspaceId;
    item.repoOwner = dto.repoOwner;
    item.repoName = dto.repoName;
    item.title = dto.title ? *dto.title : dto.name ? *dto.name : dto.workspaceId;
    item.state = dto.state ? *dto.state : dto.status ? *dto.status : std::string("unknown");
    item.lastAccessedAt = dto.lastAccessedAt;
    item.lastActivityAt = dto.lastActivityAt;
    item.createdAt = dto.createdAt;
    return item;
}

SwitcherWorkspace SwitcherWorkspace::fromRow(const WorkspaceRow &row,
                                             const std::map<std::string, SwitcherWorkspace> &shown) {
    const auto existing = shown.find(row.workspaceId);
    SwitcherWorkspace item;
    item.id = row.workspaceId;
    item.repoOwner = row.repoOwner             ? row.repoOwner
                     : existing != shown.end() ? existing->second.repoOwner
                                               : std::nullopt;
    item.repoName = row.repoName ? row.repoName : existing != shown.end() ? existing->second.repoName : std::nullopt;
    item.title = row.name;
    item.state = row.status;
    item.lastAccessedAt = row.updatedAt;
    item.lastActivityAt = row.updatedAt;
    item.createdAt = row.createdAt;
    return item;
}

QString SwitcherWorkspace::repoLabel() const {
    if (repoOwner && repoName)
        return QString::fromStdString(*repoOwner) + u'/' + QString::fromStdString(*repoName);
    if (repoOwner)
        return QString::fromStdString(*repoOwner);
    if (repoName)
        return QString::fromStdString(*repoName);
    return {};
}

StoreDate SwitcherWorkspace::recencyDate() const {
    if (lastAccessedAt)
        return *lastAccessedAt;
    if (lastActivityAt)
        return *lastActivityAt;
    if (createdAt)
        return *createdAt;
    return StoreDate{StoreDate::distantPastSeconds};
}

bool isMoreRecent(const SwitcherWorkspace &a, const SwitcherWorkspace &b) {
    const StoreDate da = a.recencyDate();
    const StoreDate db = b.recencyDate();
    if (da != db)
        return da > db;
    // Code point order: UTF-16 comparison differs only above the BMP, so compare the UTF-32 texts.
    return QString::fromStdString(a.id).toUcs4() > QString::fromStdString(b.id).toUcs4();
}

void sortSwitcherItems(std::vector<SwitcherWorkspace> &items) {
    std::stable_sort(items.begin(), items.end(), isMoreRecent);
}

std::vector<SwitcherWorkspace> filterSwitcherItems(const std::vector<SwitcherWorkspace> &items,
                                                   const std::optional<SwitcherRepoRef> &filter) {
    if (!filter)
        return items;
    std::vector<SwitcherWorkspace> out;
    for (const auto &item : items) {
        const auto ref = item.repoRef();
        if (ref && ref->owner == filter->owner && ref->name == filter->name)
            out.push_back(item);
    }
    return out;
}

std::vector<SwitcherRepoRef> availableSwitcherRepos(const std::vector<SwitcherWorkspace> &items) {
    std::vector<SwitcherRepoRef> refs;
    for (const auto &item : items) {
        auto ref = item.repoRef();
        if (ref && std::find(refs.begin(), refs.end(), *ref) == refs.end())
            refs.push_back(*ref);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(refs.begin(), refs.end(), [&](const SwitcherRepoRef &a, const SwitcherRepoRef &b) {
        if (a.owner != b.owner)
            return collator.compare(a.owner, b.owner) < 0;
        return collator.compare(a.name, b.name) < 0;
    });
    return refs;
}

QString switcherRecencyText(const StoreDate &date, const StoreDate &now) {
    if (date.secondsSince1970 == StoreDate::distantPastSeconds)
        return QString::fromUtf8("\u2014");
    const auto toDate = [](const StoreDate &d) {
        return dateFromMilliseconds(static_cast<std::int64_t>(std::floor(d.secondsSince1970 * 1000.0)));
    };
    return QString::fromStdString(DateFormatters::relativeDateFormatter().localizedString(toDate(date), toDate(now)));
}

StoreWorkspaceDeleter::StoreWorkspaceDeleter(QuenlarkStore *store)
    : m_dispatch([guard = QPointer<QuenlarkStore>(store)](ActionRequest request, std::optional<std::string> echoTable)
                     -> QCoro::Task<QuenlarkStore::WriteResult> {
          if (!guard)
              co_return std::unexpected(StoreWriteError::sessionClosed());
          co_return co_await guard->dispatch(std::move(request), std::move(echoTable));
      }) {}

QCoro::Task<std::expected<void, WorkspaceDeleteFailure>>
StoreWorkspaceDeleter::deleteWorkspace(SwitcherWorkspace item) {
    const auto owner = nonEmptyTrimmed(item.repoOwner);
    const auto name = nonEmptyTrimmed(item.repoName);
    if (!owner || !name)
        co_return std::unexpected(WorkspaceDeleteFailure{
            false, QString::fromStdString(ActionContractError::missingRepoContext().description())});
    auto request = ActionRequestFactory::workspaceAction(ActionKind::workspaceDelete, owner->toStdString(),
                                                         name->toStdString(), item.id);
    auto written = co_await m_dispatch(std::move(request), std::string("workspaces"));
    if (!written)
        co_return std::unexpected(WorkspaceDeleteFailure{false, QString::fromStdString(written.error().description())});
    co_return std::expected<void, WorkspaceDeleteFailure>();
}

} // namespace Quenlark
