#include "vcs/ChangesViewModel.h"

#include "foundation/DateFormatters.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "models/PelloryBookmark.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

QString joined(const std::vector<std::string> &names, std::size_t limit) {
    QStringList list;
    for (std::size_t i = 0; i < names.size() && i < limit; ++i)
        list << qs(names[i]);
    return list.join(QStringLiteral(", "));
}

} // namespace

QHash<int, QByteArray> ChangeListRow::roleNames() {
    return {{RowIdRole, "rowId"},
            {ShortIdRole, "shortId"},
            {IsWorkingCopyRole, "isWorkingCopy"},
            {TitleRole, "title"},
            {BookmarksRole, "bookmarks"}};
}

QVariant ChangeListRow::roleData(const ChangeListRow &row, int role) {
    switch (role) {
    case RowIdRole: return qs(row.changeID);
    case ShortIdRole: return row.shortId;
    case IsWorkingCopyRole: return row.isWorkingCopy;
    case TitleRole: return row.title;
    case BookmarksRole: return row.bookmarks;
    }
    return {};
}

QString changeShortID(const PelloryChange &change) { return qs(change.changeID.substr(0, 8)); }

QString changeTitle(const PelloryChange &change) {
    return change.description && !change.description->empty() ? qs(*change.description)
                                                              : QStringLiteral("(no description)");
}

QString changeAuthorText(const PelloryChange &change) {
    if (change.author) {
        if (change.author->name && !change.author->name->empty())
            return qs(*change.author->name);
        if (change.author->email && !change.author->email->empty())
            return qs(*change.author->email);
    }
    return QStringLiteral("-");
}

QString changeDateText(const PelloryChange &change) {
    if (!change.timestamp || change.timestamp->empty())
        return QStringLiteral("-");
    const auto date = parseISO8601Date(*change.timestamp);
    if (!date)
        return qs(*change.timestamp);
    return qs(DateFormatters::relativeDateFormatter().localizedString(*date, currentDate()));
}

QString changeBookmarksText(const PelloryChange &change) {
    if (!change.bookmarks || change.bookmarks->empty())
        return QStringLiteral("-");
    return joined(*change.bookmarks, change.bookmarks->size());
}

QString changeRowBookmarksText(const PelloryChange &change) {
    return change.bookmarks ? joined(*change.bookmarks, 2) : QString();
}

ChangesViewModel::ChangesViewModel(QuenlarkClient *client, std::optional<std::string> initialChangeID, Mode mode,
                                   QObject *parent)
    : QObject(parent), m_client(client), m_initialChangeID(std::move(initialChangeID)), m_mode(mode),
      m_rows(ChangeListRow::roleNames(), ChangeListRow::roleData) {}

ChangesViewModel::~ChangesViewModel() = default;

QString ChangesViewModel::modeText() const {
    return m_mode == Mode::status ? QStringLiteral("Status") : QStringLiteral("Changes");
}

QString ChangesViewModel::detailTabText() const {
    return m_detailTab == DetailTab::diff ? QStringLiteral("Diff") : QStringLiteral("Info");
}

QString ChangesViewModel::repoLine() const {
    if (!m_repo)
        return {};
    if (m_repo->fullName && !m_repo->fullName->empty())
        return qs(*m_repo->fullName);
    if (m_repo->name && !m_repo->name->empty())
        return qs(*m_repo->name);
    return {};
}

int ChangesViewModel::selectedIndex() const {
    if (!m_selectedChangeID)
        return -1;
    for (std::size_t i = 0; i < m_changes.size(); ++i)
        if (m_changes[i].changeID == *m_selectedChangeID)
            return int(i);
    return -1;
}

std::optional<PelloryChange> ChangesViewModel::selectedChange() const {
    if (!m_selectedChangeID)
        return std::nullopt;
    if (auto cached = m_detailCache.find(*m_selectedChangeID); cached != m_detailCache.end())
        return cached->second;
    for (const auto &change : m_changes)
        if (change.changeID == *m_selectedChangeID)
            return change;
    return std::nullopt;
}

QVariantMap ChangesViewModel::selectedChangeFields() const {
    const auto change = selectedChange();
    if (!change)
        return {};
    QStringList names;
    for (const auto &name : change->bookmarks.value_or(std::vector<std::string>{}))
        names << qs(name);
    return {{QStringLiteral("title"), changeTitle(*change)},
            {QStringLiteral("id"), qs(change->changeID)},
            {QStringLiteral("author"), changeAuthorText(*change)},
            {QStringLiteral("date"), changeDateText(*change)},
            {QStringLiteral("bookmarks"), changeBookmarksText(*change)},
            {QStringLiteral("bookmarkNames"), names}};
}

QString ChangesViewModel::detailErrorText() const {
    if (!m_selectedChangeID)
        return {};
    const auto found = m_detailErrors.find(*m_selectedChangeID);
    return found == m_detailErrors.end() ? QString() : found->second;
}

bool ChangesViewModel::detailSpinner() const {
    return m_selectedChangeID && m_detailLoading.contains(*m_selectedChangeID) && !selectedChange();
}

QString ChangesViewModel::diffErrorText() const {
    if (!m_selectedChangeID)
        return {};
    const auto found = m_diffErrors.find(*m_selectedChangeID);
    return found == m_diffErrors.end() ? QString() : found->second;
}

bool ChangesViewModel::diffSpinner() const {
    return m_selectedChangeID && m_diffLoading.contains(*m_selectedChangeID) &&
           !m_diffCache.contains(*m_selectedChangeID);
}

QString ChangesViewModel::selectedDiff() const {
    if (!m_selectedChangeID)
        return {};
    const auto found = m_diffCache.find(*m_selectedChangeID);
    return found == m_diffCache.end() ? QString() : found->second;
}

QString ChangesViewModel::deleteDialogMessage() const {
    if (!m_pendingBookmarkDelete.isPending())
        return QStringLiteral("Delete this bookmark? This action cannot be undone.");
    return QStringLiteral("Delete bookmark \"%1\"? This action cannot be undone.")
        .arg(*m_pendingBookmarkDelete.pending());
}

void ChangesViewModel::setBookmarkName(const QString &name) {
    if (name == m_bookmarkName)
        return;
    m_bookmarkName = name;
    emit stateChanged();
}

void ChangesViewModel::setBookmarkToDelete(const QString &name) {
    if (name == m_bookmarkToDelete)
        return;
    m_bookmarkToDelete = name;
    emit stateChanged();
}

void ChangesViewModel::publishRows() {
    std::vector<ChangeListRow> rows;
    rows.reserve(m_changes.size());
    for (const auto &change : m_changes)
        rows.push_back({change.changeID, changeShortID(change), change.isWorkingCopy.value_or(false),
                        changeTitle(change), changeRowBookmarksText(change)});
    m_rows.setRows(std::move(rows));
}

void ChangesViewModel::syncBookmarkToDelete() {
    const auto change = selectedChange();
    QString next;
    if (change && change->bookmarks && !change->bookmarks->empty()) {
        const auto &names = *change->bookmarks;
        next = std::find(names.begin(), names.end(), m_bookmarkToDelete.toStdString()) != names.end()
                   ? m_bookmarkToDelete
                   : qs(names.front());
    }
    setBookmarkToDelete(next);
}

QCoro::Task<void> ChangesViewModel::loadRepo() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client)
        co_return;
    auto repo = co_await client->getCurrentRepo();
    if (!self || !repo)
        co_return;
    m_repo = std::move(*repo);
    emit stateChanged();
}

QCoro::Task<void> ChangesViewModel::loadChanges() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    m_listLoading = true;
    m_listError.reset();
    emit stateChanged();
    if (!client) {
        m_listLoading = false;
        emit stateChanged();
        co_return;
    }
    auto result = co_await client->listChanges(50);
    if (!self)
        co_return;
    if (!result) {
        m_listError = describe(result.error());
        m_listLoading = false;
        emit stateChanged();
        co_return;
    }
    m_changes = std::move(*result);
    const auto listed = [&](const std::string &id) {
        return std::any_of(m_changes.begin(), m_changes.end(),
                           [&](const PelloryChange &change) { return change.changeID == id; });
    };
    // The selection as it stands now: a row picked while the load ran keeps
    // its place when still listed.
    std::optional<std::string> chosen;
    if (m_changes.empty()) {
        chosen.reset();
    } else if (!m_didApplyInitialSelection && m_initialChangeID && listed(*m_initialChangeID)) {
        chosen = m_initialChangeID;
        m_didApplyInitialSelection = true;
    } else if (m_selectedChangeID && listed(*m_selectedChangeID)) {
        chosen = m_selectedChangeID;
    } else {
        chosen = m_changes.front().changeID;
    }
    const bool moved = chosen != m_selectedChangeID;
    m_selectedChangeID = chosen;
    publishRows();
    if (moved)
        syncBookmarkToDelete();
    emit stateChanged();
    if (chosen) {
        co_await loadSelectedChange(*chosen);
        if (!self)
            co_return;
    }
    syncBookmarkToDelete();
    m_listLoading = false;
    emit stateChanged();
}

QCoro::Task<void> ChangesViewModel::loadSelectedChange(std::string changeID) {
    auto detail = loadDetail(changeID);
    auto diff = loadDiff(changeID);
    co_await std::move(detail);
    co_await std::move(diff);
}

template <typename Value, typename Call, typename Convert>
QCoro::Task<void> ChangesViewModel::loadOnce(std::string changeID, std::map<std::string, Value> &cache,
                                             std::map<std::string, QString> &errors, std::set<std::string> &loading,
                                             Call call, Convert convert) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client || cache.contains(changeID) || loading.contains(changeID))
        co_return;
    loading.insert(changeID);
    emit stateChanged();
    auto result = co_await call(*client, changeID);
    if (!self)
        co_return;
    if (result) {
        cache[changeID] = convert(std::move(*result));
        errors.erase(changeID);
    } else {
        errors[changeID] = describe(result.error());
    }
    loading.erase(changeID);
    emit stateChanged();
}

QCoro::Task<void> ChangesViewModel::loadDetail(std::string changeID) {
    return loadOnce(
        std::move(changeID), m_detailCache, m_detailErrors, m_detailLoading,
        [](QuenlarkClient &client, const std::string &id) { return client.viewChange(id); },
        [](PelloryChange change) { return change; });
}

QCoro::Task<void> ChangesViewModel::loadDiff(std::string changeID) {
    return loadOnce(
        std::move(changeID), m_diffCache, m_diffErrors, m_diffLoading,
        [](QuenlarkClient &client, const std::string &id) { return client.changeDiff(id); },
        [](const std::string &diff) { return qs(diff); });
}

QCoro::Task<void> ChangesViewModel::loadStatus() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    m_statusLoading = true;
    m_statusError.reset();
    m_workingDiffError.reset();
    m_statusText.clear();
    m_workingDiff.clear();
    emit stateChanged();
    if (!client) {
        m_statusLoading = false;
        emit stateChanged();
        co_return;
    }
    auto status = co_await client->status();
    if (!self || !client)
        co_return;
    if (status)
        m_statusText = qs(*status);
    else
        m_statusError = describe(status.error());
    emit stateChanged();
    auto working = co_await client->changeDiff(std::string("@"));
    if (!self || !client)
        co_return;
    if (!working) {
        m_workingDiffError = describe(working.error());
    } else if (!working->empty()) {
        m_workingDiff = qs(*working);
    } else {
        auto fallback = co_await client->changeDiff(std::nullopt);
        if (!self)
            co_return;
        if (fallback)
            m_workingDiff = qs(*fallback);
        else
            m_workingDiffError = describe(fallback.error());
    }
    m_statusLoading = false;
    emit stateChanged();
}

QCoro::Task<void> ChangesViewModel::refreshCurrentMode() {
    QPointer self(this);
    co_await loadRepo();
    if (!self)
        co_return;
    if (m_mode == Mode::status)
        co_await loadStatus();
    else
        co_await loadChanges();
}

QCoro::Task<void> ChangesViewModel::performCreateBookmark() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!m_selectedChangeID || !client)
        co_return;
    const std::string changeID = *m_selectedChangeID;
    const QString name = m_bookmarkName.trimmed();
    if (name.isEmpty())
        co_return;
    m_actionInFlight = true;
    m_actionError.reset();
    emit stateChanged();
    auto result = co_await client->createBookmark(name.toStdString(), changeID, true);
    if (!self)
        co_return;
    if (!result) {
        m_actionError = describe(result.error());
        m_actionInFlight = false;
        emit stateChanged();
        co_return;
    }
    m_actionMessage = QStringLiteral("Created bookmark '%1'").arg(name);
    m_bookmarkName.clear();
    m_detailCache.erase(changeID);
    emit stateChanged();
    co_await loadChanges();
    if (!self)
        co_return;
    m_actionInFlight = false;
    emit stateChanged();
}

QCoro::Task<void> ChangesViewModel::performDeleteBookmark(QString name) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (name.isEmpty() || !client)
        co_return;
    m_actionInFlight = true;
    m_actionError.reset();
    emit stateChanged();
    auto result = co_await client->deleteBookmark(name.toStdString(), true);
    if (!self)
        co_return;
    if (!result) {
        m_actionError = describe(result.error());
        m_actionInFlight = false;
        emit stateChanged();
        co_return;
    }
    m_actionMessage = QStringLiteral("Deleted bookmark '%1'").arg(name);
    if (m_selectedChangeID)
        m_detailCache.erase(*m_selectedChangeID);
    emit stateChanged();
    co_await loadChanges();
    if (!self)
        co_return;
    m_actionInFlight = false;
    emit stateChanged();
}

void ChangesViewModel::appear() { refreshCurrentMode(); }

void ChangesViewModel::refresh() { refreshCurrentMode(); }

void ChangesViewModel::retry() {
    [](QPointer<ChangesViewModel> self) -> QCoro::Task<void> {
        co_await self->loadRepo();
        if (self)
            co_await self->loadChanges();
    }(this);
}

void ChangesViewModel::selectMode(const QString &mode) {
    const Mode next = mode == QStringLiteral("Status") ? Mode::status : Mode::changes;
    if (mode != QStringLiteral("Status") && mode != QStringLiteral("Changes"))
        return;
    if (next == m_mode)
        return;
    m_mode = next;
    emit stateChanged();
    refreshCurrentMode();
}

void ChangesViewModel::selectDetailTab(const QString &tab) {
    const DetailTab next = tab == QStringLiteral("Diff") ? DetailTab::diff : DetailTab::info;
    if (tab != QStringLiteral("Diff") && tab != QStringLiteral("Info"))
        return;
    if (next == m_detailTab)
        return;
    m_detailTab = next;
    emit stateChanged();
}

void ChangesViewModel::selectChange(const QString &changeID) {
    const std::string id = changeID.toStdString();
    m_selectedChangeID = id;
    m_actionMessage.reset();
    m_actionError.reset();
    m_detailTab = DetailTab::info;
    syncBookmarkToDelete();
    emit stateChanged();
    loadSelectedChange(id);
}

void ChangesViewModel::selectChangeAt(int index) {
    if (index >= 0 && std::size_t(index) < m_changes.size())
        selectChange(qs(m_changes[std::size_t(index)].changeID));
}

void ChangesViewModel::createBookmark() {
    if (canCreateBookmark())
        performCreateBookmark();
}

void ChangesViewModel::requestBookmarkDelete() {
    const QString name = m_bookmarkToDelete.trimmed();
    if (name.isEmpty())
        return;
    if (m_pendingBookmarkDelete.set(name))
        emit stateChanged();
}

void ChangesViewModel::confirmBookmarkDelete() {
    const auto name = m_pendingBookmarkDelete.take();
    if (!name)
        return;
    emit stateChanged();
    performDeleteBookmark(*name);
}

void ChangesViewModel::cancelBookmarkDelete() {
    if (m_pendingBookmarkDelete.clear())
        emit stateChanged();
}

} // namespace Quenlark
