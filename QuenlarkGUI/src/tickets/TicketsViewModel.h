#pragma once
// TicketsViewModel: the tickets screen. Lists the project's ticket files (all
// of them, or those matching the search), keeps one selected with its text in
// the editor, and creates, saves and deletes tickets through the client's
// ticket methods. A dirty editor (text differing from what was loaded or last
// saved) guards every switch with the unsaved-changes question. Each list
// load takes a new generation; only the newest one applies its result and
// ends the busy state, and a failed load keeps the list, the selection and
// the editor and shows the banner. Full texts of the tickets seen last are
// kept in a content cache, filled ahead of a click by hovering a row for
// 120 ms. In Neovim mode ("settings.vimModeEnabled") the selected ticket's
// file is edited in `nvim` inside a registered terminal; up to six such
// sessions live at once, hovered tickets get theirs started ahead. Main
// thread only; a call that ends after the screen is gone touches nothing.

#include "foundation/RowListModel.h"
#include "models/Ticket.h"
#include "terminal/NeovimEditing.h"
#include "terminal/TerminalServices.h"
#include "terminal/TerminalView.h"
#include "tickets/TicketContentLRUCache.h"
#include "tickets/TicketListRow.h"
#include "tickets/TicketNeovimSessionLRUCache.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppSettings;
class QuenlarkClient;

class TicketsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the tickets destination")
    Q_PROPERTY(QAbstractListModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(int ticketCount READ ticketCount NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    // The list shows "No tickets found" (no tickets and no load running).
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    Q_PROPERTY(bool showCreateForm READ showCreateForm WRITE setShowCreateForm NOTIFY stateChanged)
    Q_PROPERTY(QString newTicketId READ newTicketId WRITE setNewTicketId NOTIFY newTicketChanged)
    Q_PROPERTY(QString newTicketContent READ newTicketContent WRITE setNewTicketContent NOTIFY newTicketChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY newTicketChanged)
    Q_PROPERTY(bool showUnsavedAlert READ showUnsavedAlert NOTIFY stateChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert NOTIFY stateChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY stateChanged)
    // A listed ticket is selected (the detail pane shows it).
    Q_PROPERTY(bool hasSelectedTicket READ hasSelectedTicket NOTIFY stateChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY stateChanged)
    Q_PROPERTY(QString detailContent READ detailContent WRITE setDetailContent NOTIFY detailContentChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY stateChanged)
    Q_PROPERTY(bool vimModeEnabled READ vimModeEnabled NOTIFY stateChanged)
    // The session shown in place of the editor: {sessionId, command,
    // workingDirectory}; empty when the plain editor shows.
    Q_PROPERTY(QVariantMap activeSession READ activeSessionMap NOTIFY stateChanged)
    Q_PROPERTY(QString neovimFallbackMessage READ neovimFallbackMessageText NOTIFY stateChanged)
    // The terminal that shows the active session, whose close this model takes.
    Q_PROPERTY(Quenlark::TerminalView *terminal READ terminal WRITE setTerminal NOTIFY terminalChanged)

public:
    // Finds `nvim`; runs off the main thread.
    using NeovimLookup = NeovimEditing::Lookup;

    // `terminals` may be incomplete (no terminals: sessions are kept but none
    // is started). A null lookup finds nothing.
    TicketsViewModel(QuenlarkClient *client, AppSettings *settings, TerminalServices terminals, NeovimLookup lookup,
                     QObject *parent = nullptr);
    ~TicketsViewModel() override;

    static constexpr std::chrono::milliseconds hoverDelay{120};
    static constexpr int previewLength = 92;

    QAbstractListModel *rowsModel() { return &m_rows; }
    const std::vector<Ticket> &tickets() const { return m_tickets; }
    int ticketCount() const { return static_cast<int>(m_tickets.size()); }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool isLoading() const { return m_isLoading; }
    bool isCreating() const { return m_isCreating; }
    bool isSaving() const { return m_isSaving; }
    bool isDeleting() const { return m_isDeleting; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool showEmptyState() const { return m_tickets.empty() && !m_isLoading; }
    bool showCreateForm() const { return m_showCreateForm; }
    void setShowCreateForm(bool show);
    QString newTicketId() const { return m_newTicketId; }
    void setNewTicketId(const QString &id);
    QString newTicketContent() const { return m_newTicketContent; }
    void setNewTicketContent(const QString &content);
    bool canCreate() const { return !m_newTicketId.trimmed().isEmpty() && !m_isCreating; }
    bool showUnsavedAlert() const { return m_showUnsavedAlert; }
    bool showDeleteAlert() const { return m_showDeleteAlert; }
    const std::optional<std::string> &selectedId() const { return m_selectedId; }
    QString selectedIdText() const { return QString::fromStdString(m_selectedId.value_or(std::string())); }
    const std::optional<std::string> &pendingSelectionId() const { return m_pendingSelectionId; }
    const Ticket *selectedTicket() const;
    bool hasSelectedTicket() const { return selectedTicket() != nullptr; }
    int selectedRow() const;
    QString detailContent() const { return m_detailContent; }
    void setDetailContent(const QString &text);
    QString originalContent() const { return m_originalContent; }
    bool isDirty() const { return m_detailContent != m_originalContent; }
    bool vimModeEnabled() const { return m_neovim.enabled(); }
    const std::optional<QString> &neovimPath() const { return m_neovim.path(); }
    TerminalView *terminal() const { return m_terminal; }
    void setTerminal(TerminalView *terminal);

    const TicketContentLRUCache &contentCache() const { return m_contentCache; }
    const TicketNeovimSessionLRUCache &sessionCache() const { return m_sessionCache; }
    // Ticket ids with a content load scheduled or running.
    std::vector<std::string> pendingContentLoads() const;

    std::optional<TicketNeovimSession> activeNeovimSession() const;
    QVariantMap activeSessionMap() const;
    std::optional<QString> neovimFallbackMessage() const;
    QString neovimFallbackMessageText() const { return neovimFallbackMessage().value_or(QString()); }
    // The row's preview: its content, else the cached copy's, cut to 92.
    QString previewFor(const Ticket &ticket) const;

    // The list (or the search's hits) with the selection settled.
    QCoro::Task<void> loadTickets();
    QCoro::Task<void> saveSelectedTicket();
    QCoro::Task<void> deleteSelectedTicket();
    QCoro::Task<void> submitNewTicket();
    // Looks `nvim` up again; without it Neovim mode is switched off.
    QCoro::Task<void> refreshNeovimPath();

    // The screen was shown (first load, Neovim lookup) or went away (pending
    // content loads cancelled, every Neovim session torn down).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestSelection(const QString &id);
    // Asks for the row above (-1) or below (+1) the selection.
    Q_INVOKABLE void selectAdjacent(int delta);
    // Up, Down, Page Up, Page Down, Home and End move the selection the way
    // every list does (controls/KeyboardList.h); returns whether `key` was one
    // of them (Return and Enter are left to the screen).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    Q_INVOKABLE void discardAndSelectPending();
    Q_INVOKABLE void cancelPendingSelection();
    Q_INVOKABLE void save();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void toggleCreateForm();
    Q_INVOKABLE void submitCreate();
    Q_INVOKABLE void cancelNewTicket();
    Q_INVOKABLE void dismissError();
    // The pointer entered or left a row.
    Q_INVOKABLE void hoverEntered(const QString &id);
    Q_INVOKABLE void hoverExited(const QString &id);

    void selectTicket(const std::string &id);
    void scheduleTicketContentLoad(const std::string &id, std::chrono::milliseconds delay, bool prefetch);
    void cancelTicketContentLoad(const std::string &id);
    void cancelAllTicketContentLoads();
    std::optional<TicketNeovimSession> prepareNeovimSession(const std::string &id, bool preStart);
    void clearNeovimSessions();

signals:
    void stateChanged();
    // A save of the ticket ended: `error` empty when it was written.
    void saveFinished(const QString &ticketId, const QString &error);
    void searchTextChanged();
    void newTicketChanged();
    void detailContentChanged();
    void terminalChanged();

private:
    struct ContentLoad;

    QCoro::Task<void> runContentLoad(std::string id, bool prefetch, std::shared_ptr<ContentLoad> load);
    QCoro::Task<void> loadTicketContent(std::string id, bool prefetch, std::shared_ptr<ContentLoad> load);
    QCoro::Task<void> vimModeChanged();
    std::vector<Ticket> mergeWithContentCache(std::vector<Ticket> tickets);
    void storeInContentCache(const Ticket &ticket);
    std::optional<std::string> cachedContent(const std::string &id);
    const Ticket *listedTicket(const std::string &id) const;
    std::optional<NeovimCommand> neovimCommand(const Ticket &ticket) const;
    void removeNeovimSession(const std::string &id);
    void tearDown(const std::vector<TicketNeovimSession> &sessions);
    void terminalClosed(const QString &sessionId);
    void setEditorTexts(const QString &text);
    void setError(std::optional<QString> error);
    // Rebuilds the rows and announces the new state.
    void publish();

    QPointer<QuenlarkClient> m_client;
    NeovimEditing m_neovim;
    std::vector<Ticket> m_tickets;
    std::optional<std::string> m_selectedId;
    QString m_searchText;
    QString m_detailContent;
    QString m_originalContent;
    bool m_isLoading = true;
    bool m_isCreating = false;
    bool m_isSaving = false;
    bool m_isDeleting = false;
    std::optional<QString> m_error;
    bool m_showCreateForm = false;
    QString m_newTicketId;
    QString m_newTicketContent;
    bool m_showUnsavedAlert = false;
    std::optional<std::string> m_pendingSelectionId;
    bool m_showDeleteAlert = false;
    bool m_appeared = false;
    std::int64_t m_loadGeneration = 0;
    TicketContentLRUCache m_contentCache{32, {}, {}};
    TicketNeovimSessionLRUCache m_sessionCache{6, {}, {}};
    std::map<std::string, std::shared_ptr<ContentLoad>> m_contentLoads;
    QPointer<TerminalView> m_terminal;
    RowList<TicketListRow> m_rows;
};

} // namespace Quenlark
