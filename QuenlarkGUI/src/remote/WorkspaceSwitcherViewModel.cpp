#include "remote/WorkspaceSwitcherViewModel.h"

#include <QDateTime>

#include <map>

namespace Quenlark {

WorkspaceSwitcherViewModel::WorkspaceSwitcherViewModel(RemoteWorkspaceFetcher *fetcher, WorkspaceDeleter *deleter,
                                                       const WorkspacesShapeLiveProbe *liveProbe,
                                                       ShapeSnapshot shapeSnapshot, int limit, QObject *parent)
    : QObject(parent), m_fetcher(fetcher), m_deleter(deleter), m_liveProbe(liveProbe),
      m_shapeSnapshot(std::move(shapeSnapshot)), m_limit(limit),
      m_clock([] { return StoreDate::fromMilliseconds(double(QDateTime::currentMSecsSinceEpoch())); }) {}

QString WorkspaceSwitcherViewModel::stateName() const {
    switch (m_state) {
    case State::loaded: return QStringLiteral("loaded");
    case State::backendUnavailable: return QStringLiteral("backendUnavailable");
    case State::loading: return QStringLiteral("loading");
    case State::emptySignedIn: return QStringLiteral("emptySignedIn");
    case State::signedOut: return QStringLiteral("signedOut");
    }
    return {};
}

QString WorkspaceSwitcherViewModel::repoFilterLabel() const {
    return m_filter ? m_filter->id() : QStringLiteral("All repos");
}

QVariantList WorkspaceSwitcherViewModel::rows() const {
    QVariantList out;
    const StoreDate now = m_clock();
    for (const auto &item : m_items)
        out.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(item.id)},
                                  {QStringLiteral("title"), QString::fromStdString(item.title)},
                                  {QStringLiteral("state"), QString::fromStdString(item.state)},
                                  {QStringLiteral("repoLabel"), item.repoLabel()},
                                  {QStringLiteral("recency"), switcherRecencyText(item.recencyDate(), now)},
                                  {QStringLiteral("remote"), item.source == WorkspaceSource::remote}});
    return out;
}

void WorkspaceSwitcherViewModel::setState(State state, std::vector<SwitcherWorkspace> items, QString message) {
    m_state = state;
    m_items = std::move(items);
    m_stateMessage = std::move(message);
}

void WorkspaceSwitcherViewModel::applyRepoFilter() {
    if (m_unfiltered.empty())
        setState(State::emptySignedIn);
    else
        setState(State::loaded, filterSwitcherItems(m_unfiltered, m_filter));
}

void WorkspaceSwitcherViewModel::applyLiveRows(const std::vector<WorkspaceRow> &rows) {
    m_errorMessage.reset();
    if (rows.empty()) {
        m_unfiltered.clear();
        setState(State::emptySignedIn);
        emit changed();
        return;
    }
    std::map<std::string, SwitcherWorkspace> shown; // the first of duplicate ids wins
    if (m_state == State::loaded)
        for (const auto &item : m_items)
            shown.emplace(item.id, item);
    std::vector<SwitcherWorkspace> items;
    items.reserve(rows.size());
    for (const auto &row : rows)
        items.push_back(SwitcherWorkspace::fromRow(row, shown));
    sortSwitcherItems(items);
    m_unfiltered = std::move(items);
    applyRepoFilter();
    emit changed();
}

void WorkspaceSwitcherViewModel::applyFailure(const QString &message, State previous) {
    if (previous == State::loaded || previous == State::emptySignedIn) {
        m_errorMessage = message;
        m_state = previous; // the content shown at the refresh's start stays
    } else {
        m_unfiltered.clear();
        m_errorMessage.reset();
        setState(State::backendUnavailable, {}, message);
    }
    emit changed();
}

QCoro::Task<void> WorkspaceSwitcherViewModel::refresh() {
    const std::uint64_t generation = ++m_generation;
    const bool showsContent = m_state == State::loaded || m_state == State::emptySignedIn;
    const State previous = m_state;
    m_isRefreshing = true;
    m_errorMessage.reset();
    if (m_liveProbe && m_liveProbe->isShapeLive() && m_shapeSnapshot) {
        applyLiveRows(m_shapeSnapshot());
        m_isRefreshing = false;
        emit changed();
        co_return;
    }
    if (!showsContent)
        setState(State::loading);
    emit changed();
    QPointer self(this);
    auto pending = m_fetcher->fetchWorkspaces(m_limit);
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_generation)
        co_return;
    if (result) {
        self->m_errorMessage.reset();
        if (result->empty()) {
            self->m_unfiltered.clear();
            self->setState(State::emptySignedIn);
        } else {
            std::vector<SwitcherWorkspace> items;
            for (const auto &dto : *result)
                items.push_back(SwitcherWorkspace::fromDTO(dto));
            sortSwitcherItems(items);
            self->m_unfiltered = std::move(items);
            self->applyRepoFilter();
        }
    } else {
        const auto &error = result.error();
        switch (error.kind) {
        case RemoteWorkspaceFetchError::Kind::backendUnavailable: self->applyFailure(error.message, previous); break;
        case RemoteWorkspaceFetchError::Kind::decode:
            self->applyFailure(QStringLiteral("decode: ") + error.message, previous);
            break;
        case RemoteWorkspaceFetchError::Kind::authExpired:
            self->m_errorMessage.reset();
            self->m_unfiltered.clear();
            self->setState(State::signedOut);
            break;
        }
    }
    self->m_isRefreshing = false;
    emit self->changed();
}

void WorkspaceSwitcherViewModel::scheduleRefresh() { refresh(); }

void WorkspaceSwitcherViewModel::selectRepoFilter(std::optional<SwitcherRepoRef> filter) {
    m_filter = std::move(filter);
    if (m_state == State::loaded || m_state == State::emptySignedIn)
        applyRepoFilter();
    emit changed();
}

void WorkspaceSwitcherViewModel::requestDelete(const QString &id) {
    m_pendingDelete = id;
    emit changed();
}

void WorkspaceSwitcherViewModel::cancelDelete() {
    m_pendingDelete.reset();
    emit changed();
}

QCoro::Task<void> WorkspaceSwitcherViewModel::confirmDelete(QString id) {
    if (!m_pendingDelete || *m_pendingDelete != id)
        co_return;
    m_pendingDelete.reset();
    emit changed();
    if (!m_deleter)
        co_return;
    const SwitcherWorkspace *found = nullptr;
    if (m_state == State::loaded)
        for (const auto &item : m_items)
            if (QString::fromStdString(item.id) == id) {
                found = &item;
                break;
            }
    if (!found) {
        m_errorMessage = QStringLiteral("Delete failed: missing workspace context.");
        emit changed();
        co_return;
    }
    QPointer self(this);
    auto pending = m_deleter->deleteWorkspace(*found);
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (!result) {
        if (result.error().authExpired) {
            self->m_errorMessage.reset();
            self->setState(State::signedOut);
        } else {
            self->m_errorMessage = QStringLiteral("Delete failed: ") + result.error().description;
        }
        emit self->changed();
        co_return;
    }
    if (self->m_liveProbe && self->m_liveProbe->isShapeLive())
        co_return; // the next refresh reads the live rows, which the deleter waited for
    co_await self->refresh();
}

void WorkspaceSwitcherViewModel::scheduleConfirmDelete(const QString &id) { confirmDelete(id); }

} // namespace Quenlark
