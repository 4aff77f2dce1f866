#include "tickets/TicketsViewModel.h"

#include "controls/KeyboardList.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "terminal/TerminalView.h"
#include "tickets/TicketPreview.h"

#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>

namespace Quenlark {

namespace {

std::string trimmedStd(const QString &text) { return text.trimmed().toStdString(); }

} // namespace

// One scheduled or running content load; cancelling it stops its delay and
// drops whatever it fetches afterwards.
struct TicketsViewModel::ContentLoad {
    bool cancelled = false;
    std::unique_ptr<QTimer> delay;

    void cancel() {
        cancelled = true;
        if (delay)
            delay->stop();
    }
};

TicketsViewModel::TicketsViewModel(QuenlarkClient *client, AppSettings *settings, TerminalServices terminals,
                                   NeovimLookup lookup, QObject *parent)
    : QObject(parent), m_client(client), m_rows(TicketListRow::roleNames(), &TicketListRow::roleData) {
    m_neovim.setUp(settings, terminals, std::move(lookup));
    connect(&m_neovim, &NeovimEditing::switched, this, [this] {
        emit stateChanged();
        vimModeChanged();
    });
}

TicketsViewModel::~TicketsViewModel() {
    cancelAllTicketContentLoads();
    if (m_terminal)
        m_terminal->setCallbacks({});
}

const Ticket *TicketsViewModel::listedTicket(const std::string &id) const {
    const auto it = std::find_if(m_tickets.begin(), m_tickets.end(), [&](const Ticket &t) { return t.id == id; });
    return it == m_tickets.end() ? nullptr : &*it;
}

const Ticket *TicketsViewModel::selectedTicket() const { return m_selectedId ? listedTicket(*m_selectedId) : nullptr; }

int TicketsViewModel::selectedRow() const {
    const Ticket *ticket = selectedTicket();
    return ticket ? static_cast<int>(ticket - m_tickets.data()) : -1;
}

std::vector<std::string> TicketsViewModel::pendingContentLoads() const {
    std::vector<std::string> ids;
    for (const auto &[id, load] : m_contentLoads)
        ids.push_back(id);
    return ids;
}

QString TicketsViewModel::previewFor(const Ticket &ticket) const {
    std::string source;
    if (ticket.content)
        source = *ticket.content;
    else if (const Ticket *cached = m_contentCache.find(ticket.id); cached && cached->content)
        source = *cached->content;
    return ticketPreview(QString::fromStdString(source), previewLength);
}

void TicketsViewModel::publish() {
    std::vector<TicketListRow> rows;
    rows.reserve(m_tickets.size());
    for (const Ticket &ticket : m_tickets)
        rows.push_back({ticket.id, previewFor(ticket), m_selectedId && *m_selectedId == ticket.id});
    m_rows.setRows(std::move(rows));
    emit stateChanged();
}

void TicketsViewModel::setError(std::optional<QString> error) { m_error = std::move(error); }

void TicketsViewModel::setEditorTexts(const QString &text) {
    const bool changed = m_detailContent != text;
    m_detailContent = text;
    m_originalContent = text;
    if (changed)
        emit detailContentChanged();
}

// --- Fields bound from QML ----------------------------------------------------

void TicketsViewModel::setSearchText(const QString &text) {
    if (m_searchText == text)
        return;
    const bool queryChanged = m_searchText.trimmed() != text.trimmed();
    m_searchText = text;
    emit searchTextChanged();
    if (queryChanged && m_appeared)
        loadTickets();
}

void TicketsViewModel::setShowCreateForm(bool show) {
    if (m_showCreateForm == show)
        return;
    m_showCreateForm = show;
    emit stateChanged();
}

void TicketsViewModel::setNewTicketId(const QString &id) {
    if (m_newTicketId == id)
        return;
    m_newTicketId = id;
    emit newTicketChanged();
}

void TicketsViewModel::setNewTicketContent(const QString &content) {
    if (m_newTicketContent == content)
        return;
    m_newTicketContent = content;
    emit newTicketChanged();
}

void TicketsViewModel::setDetailContent(const QString &text) {
    if (m_detailContent == text)
        return;
    m_detailContent = text;
    emit detailContentChanged();
    emit stateChanged();
}

void TicketsViewModel::setTerminal(TerminalView *terminal) {
    if (m_terminal == terminal)
        return;
    if (m_terminal)
        m_terminal->setCallbacks({});
    m_terminal = terminal;
    if (terminal)
        m_neovim.host(terminal, [this](const QString &sessionId) { terminalClosed(sessionId); });
    emit terminalChanged();
}

// --- Screen lifecycle -----------------------------------------------------------

void TicketsViewModel::appear() {
    m_appeared = true;
    refreshNeovimPath();
    loadTickets();
}

void TicketsViewModel::disappear() {
    m_appeared = false;
    cancelAllTicketContentLoads();
    clearNeovimSessions();
}

void TicketsViewModel::refresh() { loadTickets(); }

void TicketsViewModel::dismissError() {
    if (!m_error)
        return;
    setError(std::nullopt);
    emit stateChanged();
}

// --- List -------------------------------------------------------------------------

QCoro::Task<void> TicketsViewModel::loadTickets() {
    const std::int64_t generation = ++m_loadGeneration;
    m_isLoading = true;
    setError(std::nullopt);
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    const std::string query = trimmedStd(m_searchText);
    auto pending = query.empty() ? client->listTickets() : client->searchTickets(query);
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result) {
        m_tickets = mergeWithContentCache(std::move(*result));
        const bool dirty = isDirty();
        if (m_selectedId && listedTicket(*m_selectedId)) {
            if (!dirty)
                selectTicket(*m_selectedId);
        } else if (m_tickets.empty()) {
            if (!dirty) {
                m_selectedId.reset();
                setEditorTexts(QString());
            }
        } else if (!dirty) {
            selectTicket(m_tickets.front().id);
        }
    } else {
        // The list, the selection and the editor stay as they were.
        setError(describe(result.error()));
    }
    m_isLoading = false;
    publish();
}

// --- Selection --------------------------------------------------------------------

void TicketsViewModel::requestSelection(const QString &qid) {
    const std::string id = qid.toStdString();
    if (m_selectedId && *m_selectedId == id)
        return;
    if (isDirty()) {
        m_pendingSelectionId = id;
        m_showUnsavedAlert = true;
        emit stateChanged();
        return;
    }
    selectTicket(id);
}

void TicketsViewModel::selectAdjacent(int delta) {
    if (delta == 0)
        return;
    const auto move = delta > 0 ? KeyboardListMove::pageDown : KeyboardListMove::pageUp;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_tickets.size()), move, std::abs(delta)))
        requestSelection(QString::fromStdString(m_tickets[static_cast<std::size_t>(*row)].id));
}

bool TicketsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_tickets.size()), *move))
        requestSelection(QString::fromStdString(m_tickets[static_cast<std::size_t>(*row)].id));
    return true;
}

void TicketsViewModel::discardAndSelectPending() {
    m_showUnsavedAlert = false;
    if (auto pending = std::exchange(m_pendingSelectionId, std::nullopt))
        selectTicket(*pending);
    else
        emit stateChanged();
}

void TicketsViewModel::cancelPendingSelection() {
    m_showUnsavedAlert = false;
    m_pendingSelectionId.reset();
    emit stateChanged();
}

void TicketsViewModel::selectTicket(const std::string &id) {
    m_selectedId = id;
    setEditorTexts(QString::fromStdString(cachedContent(id).value_or(std::string())));
    prepareNeovimSession(id, false);
    publish();
    scheduleTicketContentLoad(id, std::chrono::milliseconds(0), false);
}

// --- Save, delete, create -----------------------------------------------------------

void TicketsViewModel::save() { saveSelectedTicket(); }

QCoro::Task<void> TicketsViewModel::saveSelectedTicket() {
    const Ticket *selected = selectedTicket();
    QPointer client = m_client;
    if (!selected || !client)
        co_return;
    const std::string id = selected->id;
    const QString text = m_detailContent;
    m_isSaving = true;
    setError(std::nullopt);
    emit stateChanged();
    QPointer self(this);
    auto result = co_await client->updateTicket(id, text.toStdString());
    if (!self)
        co_return;
    const bool stillSelected = m_selectedId && *m_selectedId == id;
    if (result) {
        if (stillSelected) {
            if (auto it = std::find_if(m_tickets.begin(), m_tickets.end(), [&](const Ticket &t) { return t.id == id; });
                it != m_tickets.end()) {
                Ticket stored = std::move(*result);
                if (!stored.content)
                    stored.content = text.toStdString();
                *it = stored;
                storeInContentCache(stored);
            }
            m_originalContent = text;
        }
    } else if (stillSelected) {
        setError(describe(result.error()));
    }
    m_isSaving = false;
    publish();
    emit saveFinished(QString::fromStdString(id), result ? QString() : describe(result.error()));
}

void TicketsViewModel::requestDelete() {
    if (!selectedTicket() || m_showDeleteAlert)
        return;
    m_showDeleteAlert = true;
    emit stateChanged();
}

void TicketsViewModel::confirmDelete() {
    m_showDeleteAlert = false;
    emit stateChanged();
    deleteSelectedTicket();
}

void TicketsViewModel::cancelDelete() {
    if (!m_showDeleteAlert)
        return;
    m_showDeleteAlert = false;
    emit stateChanged();
}

QCoro::Task<void> TicketsViewModel::deleteSelectedTicket() {
    const Ticket *selected = selectedTicket();
    QPointer client = m_client;
    if (!selected || !client)
        co_return;
    const std::string id = selected->id;
    m_isDeleting = true;
    setError(std::nullopt);
    emit stateChanged();
    QPointer self(this);
    auto result = co_await client->deleteTicket(id);
    if (!self)
        co_return;
    if (result) {
        m_contentCache.remove(id);
        removeNeovimSession(id);
        co_await loadTickets();
        if (!self)
            co_return;
    } else {
        setError(describe(result.error()));
    }
    m_isDeleting = false;
    publish();
}

void TicketsViewModel::toggleCreateForm() { setShowCreateForm(!m_showCreateForm); }

void TicketsViewModel::submitCreate() { submitNewTicket(); }

void TicketsViewModel::cancelNewTicket() {
    setNewTicketId(QString());
    setNewTicketContent(QString());
    setShowCreateForm(false);
}

QCoro::Task<void> TicketsViewModel::submitNewTicket() {
    const std::string id = trimmedStd(m_newTicketId);
    QPointer client = m_client;
    if (id.empty() || !client)
        co_return;
    std::optional<std::string> content;
    if (!m_newTicketContent.isEmpty())
        content = m_newTicketContent.toStdString();
    m_isCreating = true;
    setError(std::nullopt);
    emit stateChanged();
    emit newTicketChanged();
    QPointer self(this);
    auto result = co_await client->createTicket(id, content);
    if (!self)
        co_return;
    if (result) {
        storeInContentCache(*result);
        const std::string createdId = result->id;
        m_showCreateForm = false;
        m_newTicketId.clear();
        m_newTicketContent.clear();
        emit newTicketChanged();
        co_await loadTickets();
        if (!self)
            co_return;
        if (listedTicket(createdId))
            selectTicket(createdId);
    } else {
        setError(describe(result.error()));
    }
    m_isCreating = false;
    emit newTicketChanged();
    publish();
}

// --- Content cache ------------------------------------------------------------------

std::vector<Ticket> TicketsViewModel::mergeWithContentCache(std::vector<Ticket> tickets) {
    for (Ticket &ticket : tickets) {
        if (ticket.content)
            m_contentCache.store(ticket);
        else if (const Ticket *cached = m_contentCache.find(ticket.id))
            ticket = *cached;
    }
    return tickets;
}

void TicketsViewModel::storeInContentCache(const Ticket &ticket) {
    if (ticket.content)
        m_contentCache.store(ticket);
}

std::optional<std::string> TicketsViewModel::cachedContent(const std::string &id) {
    if (const Ticket *cached = m_contentCache.find(id)) {
        m_contentCache.touch(id);
        return cached->content;
    }
    const Ticket *listed = listedTicket(id);
    if (!listed)
        return std::nullopt;
    storeInContentCache(*listed);
    return listed->content;
}

// --- Content loads ------------------------------------------------------------------

void TicketsViewModel::scheduleTicketContentLoad(const std::string &id, std::chrono::milliseconds delay,
                                                 bool prefetch) {
    if (auto it = m_contentLoads.find(id); it != m_contentLoads.end())
        it->second->cancel();
    auto load = std::make_shared<ContentLoad>();
    m_contentLoads[id] = load;
    if (delay.count() <= 0) {
        runContentLoad(id, prefetch, load);
        return;
    }
    load->delay = std::make_unique<QTimer>();
    load->delay->setSingleShot(true);
    connect(load->delay.get(), &QTimer::timeout, this, [this, id, prefetch, weak = std::weak_ptr(load)] {
        if (auto load = weak.lock())
            runContentLoad(id, prefetch, load);
    });
    load->delay->start(delay);
}

void TicketsViewModel::cancelTicketContentLoad(const std::string &id) {
    if (auto it = m_contentLoads.find(id); it != m_contentLoads.end()) {
        it->second->cancel();
        m_contentLoads.erase(it);
    }
}

void TicketsViewModel::cancelAllTicketContentLoads() {
    for (auto &[id, load] : m_contentLoads)
        load->cancel();
    m_contentLoads.clear();
}

QCoro::Task<void> TicketsViewModel::runContentLoad(std::string id, bool prefetch, std::shared_ptr<ContentLoad> load) {
    if (load->cancelled)
        co_return;
    QPointer self(this);
    co_await loadTicketContent(id, prefetch, load);
    if (!self)
        co_return;
    if (auto it = m_contentLoads.find(id); it != m_contentLoads.end() && it->second == load)
        m_contentLoads.erase(it);
}

QCoro::Task<void> TicketsViewModel::loadTicketContent(std::string id, bool prefetch,
                                                      std::shared_ptr<ContentLoad> load) {
    std::optional<Ticket> used;
    if (const Ticket *cached = m_contentCache.find(id)) {
        m_contentCache.touch(id);
        used = *cached;
    } else if (const Ticket *listed = listedTicket(id); listed && listed->content) {
        storeInContentCache(*listed);
        used = *listed;
    } else {
        QPointer client = m_client;
        if (!client)
            co_return;
        QPointer self(this);
        auto result = co_await client->getTicket(id);
        if (!self || load->cancelled || !result)
            co_return;
        if (!(m_selectedId && *m_selectedId == id) && !listedTicket(id))
            co_return;
        storeInContentCache(*result);
        if (auto it = std::find_if(m_tickets.begin(), m_tickets.end(), [&](const Ticket &t) { return t.id == id; });
            it != m_tickets.end())
            *it = *result;
        used = std::move(*result);
    }
    if (m_selectedId && *m_selectedId == id && !isDirty() && used->content)
        setEditorTexts(QString::fromStdString(*used->content));
    if (prefetch)
        prepareNeovimSession(id, true);
    publish();
}

void TicketsViewModel::hoverEntered(const QString &id) {
    scheduleTicketContentLoad(id.toStdString(), hoverDelay, true);
}

void TicketsViewModel::hoverExited(const QString &qid) {
    const std::string id = qid.toStdString();
    if (m_selectedId && *m_selectedId == id)
        return;
    cancelTicketContentLoad(id);
}

// --- Neovim -------------------------------------------------------------------------

QCoro::Task<void> TicketsViewModel::refreshNeovimPath() {
    QPointer self(this);
    co_await m_neovim.lookUp();
    if (!self)
        co_return;
    if (!m_neovim.path()) {
        m_neovim.switchOff();
        clearNeovimSessions();
    } else if (m_selectedId) {
        // The lookup runs off the main thread: a ticket selected before it
        // ended gets its session now.
        prepareNeovimSession(*m_selectedId, false);
    }
    emit stateChanged();
}

QCoro::Task<void> TicketsViewModel::vimModeChanged() {
    QPointer self(this);
    co_await refreshNeovimPath();
    if (!self)
        co_return;
    if (vimModeEnabled() && m_selectedId)
        prepareNeovimSession(*m_selectedId, false);
    else
        clearNeovimSessions();
    emit stateChanged();
}

std::optional<NeovimCommand> TicketsViewModel::neovimCommand(const Ticket &ticket) const {
    if (!m_neovim.available() || isDirty() || !m_client)
        return std::nullopt;
    auto path = m_client->localTicketFilePath(ticket.id, true);
    if (!path)
        return std::nullopt;
    return m_neovim.commandFor(*path);
}

std::optional<TicketNeovimSession> TicketsViewModel::prepareNeovimSession(const std::string &id, bool preStart) {
    if (!m_neovim.available() || isDirty() || !m_client)
        return std::nullopt;
    const Ticket *ticket = listedTicket(id);
    if (!ticket)
        ticket = m_contentCache.find(id);
    if (!ticket)
        return std::nullopt;
    const auto command = neovimCommand(*ticket);
    if (!command)
        return std::nullopt;
    if (m_selectedId && *m_selectedId != id && m_sessionCache.find(*m_selectedId))
        m_sessionCache.touch(*m_selectedId);
    auto result = m_sessionCache.upsert(id, command->command, command->workingDirectory);
    tearDown(result.evicted);
    if (preStart)
        m_neovim.start(QString::fromStdString(result.session.sessionId),
                       {result.session.command, result.session.workingDirectory});
    emit stateChanged();
    return result.session;
}

void TicketsViewModel::tearDown(const std::vector<TicketNeovimSession> &sessions) {
    for (const auto &session : sessions)
        m_neovim.stop(QString::fromStdString(session.sessionId));
}

void TicketsViewModel::removeNeovimSession(const std::string &id) {
    const auto removed = m_sessionCache.remove(id);
    emit stateChanged();
    if (removed)
        tearDown({*removed});
}

void TicketsViewModel::clearNeovimSessions() {
    std::vector<TicketNeovimSession> sessions;
    for (const auto &id : m_sessionCache.recentTicketIds)
        if (const auto *session = m_sessionCache.find(id))
            sessions.push_back(*session);
    m_sessionCache = TicketNeovimSessionLRUCache{m_sessionCache.capacity, {}, {}};
    emit stateChanged();
    tearDown(sessions);
}

void TicketsViewModel::terminalClosed(const QString &sessionId) {
    // Neovim ended: its ticket's session goes (a new one starts when the
    // reload selects the ticket again) and the list is read back.
    for (const auto &[ticketId, session] : m_sessionCache.sessionsByTicketId) {
        if (QString::fromStdString(session.sessionId) == sessionId) {
            removeNeovimSession(std::string(ticketId));
            break;
        }
    }
    loadTickets();
}

std::optional<TicketNeovimSession> TicketsViewModel::activeNeovimSession() const {
    const Ticket *ticket = selectedTicket();
    if (!ticket || !m_neovim.available() || isDirty())
        return std::nullopt;
    if (const auto *session = m_sessionCache.find(ticket->id))
        return *session;
    return std::nullopt;
}

QVariantMap TicketsViewModel::activeSessionMap() const {
    const auto session = activeNeovimSession();
    if (!session)
        return {};
    return {{QStringLiteral("sessionId"), QString::fromStdString(session->sessionId)},
            {QStringLiteral("command"), QString::fromStdString(session->command)},
            {QStringLiteral("workingDirectory"), QString::fromStdString(session->workingDirectory)}};
}

std::optional<QString> TicketsViewModel::neovimFallbackMessage() const {
    const Ticket *ticket = selectedTicket();
    if (!ticket || !vimModeEnabled())
        return std::nullopt;
    if (!m_neovim.path())
        return QStringLiteral("Neovim is not available. Open Settings to refresh detection.");
    if (isDirty())
        return QStringLiteral("Save or discard unsaved changes before opening this ticket in Neovim.");
    if (!m_client || !m_client->localTicketFilePath(ticket->id, true))
        return QStringLiteral("Neovim mode requires this ticket to be backed by a local .quenlark/tickets file.");
    if (m_sessionCache.find(ticket->id))
        return std::nullopt;
    return QStringLiteral("Preparing Neovim for this ticket.");
}

} // namespace Quenlark
