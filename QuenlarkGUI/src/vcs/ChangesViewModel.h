#pragma once
// ChangesViewModel: the changes screen. Lists the repository's changes,
// selects one (the router's initial id once it is listed, else the user's or
// the first), fetches each change's full record and diff once and keeps them
// for the screen's life, and in the status mode shows the working copy's
// status and uncommitted diff. Creates a bookmark on the selected change and
// deletes one of its bookmarks after a confirmation. Overlapping list loads
// each apply their result as it arrives. Writes no log of its own. Main
// thread only; the client works on the gateway's pool.

#include "controls/PendingQuestion.h"
#include "foundation/RowListModel.h"
#include "models/PelloryChange.h"
#include "models/PelloryRepo.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// One row of the change list: the short id, the working-copy badge, the
// description line and the first two bookmarks, one role each.
struct ChangeListRow {
    std::string changeID;
    QString shortId;
    bool isWorkingCopy = false;
    QString title;
    QString bookmarks;

    const std::string &id() const { return changeID; }
    friend bool operator==(const ChangeListRow &, const ChangeListRow &) = default;

    enum Role { RowIdRole = Qt::UserRole + 1, ShortIdRole, IsWorkingCopyRole, TitleRole, BookmarksRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const ChangeListRow &row, int role);
};

// What the screen shows of a change, as its rows and info tab word it.
QString changeShortID(const PelloryChange &change);          // first 8 characters
QString changeTitle(const PelloryChange &change);            // "(no description)" when empty
QString changeAuthorText(const PelloryChange &change);       // name, else e-mail, else "-"
QString changeDateText(const PelloryChange &change);         // relative, raw text, or "-"
QString changeBookmarksText(const PelloryChange &change);    // all, joined, or "-"
QString changeRowBookmarksText(const PelloryChange &change); // the first two, joined

class ChangesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the changes destination")
    Q_PROPERTY(QString mode READ modeText NOTIFY stateChanged)
    Q_PROPERTY(QString detailTab READ detailTabText NOTIFY stateChanged)
    Q_PROPERTY(QString repoLine READ repoLine NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY stateChanged)
    Q_PROPERTY(QString listError READ listErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasListError READ hasListError NOTIFY stateChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *changes READ changesModel CONSTANT)
    Q_PROPERTY(QString selectedChangeID READ selectedChangeIDText NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    // {title, id, author, date, bookmarks, bookmarkNames}; empty without one.
    Q_PROPERTY(QVariantMap selectedChange READ selectedChangeFields NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedChange READ hasSelectedChange NOTIFY stateChanged)
    Q_PROPERTY(QString detailError READ detailErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool detailSpinner READ detailSpinner NOTIFY stateChanged)
    Q_PROPERTY(QString diffError READ diffErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool diffSpinner READ diffSpinner NOTIFY stateChanged)
    Q_PROPERTY(QString selectedDiff READ selectedDiff NOTIFY stateChanged)
    Q_PROPERTY(bool statusLoading READ statusLoading NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool showStatusSection READ showStatusSection NOTIFY stateChanged)
    Q_PROPERTY(QString statusError READ statusErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString workingDiff READ workingDiff NOTIFY stateChanged)
    Q_PROPERTY(QString workingDiffError READ workingDiffErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool showCleanWorkingCopy READ showCleanWorkingCopy NOTIFY stateChanged)
    Q_PROPERTY(QString actionMessage READ actionMessageText NOTIFY stateChanged)
    Q_PROPERTY(QString actionError READ actionErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString bookmarkName READ bookmarkName WRITE setBookmarkName NOTIFY stateChanged)
    Q_PROPERTY(QString bookmarkToDelete READ bookmarkToDelete WRITE setBookmarkToDelete NOTIFY stateChanged)
    Q_PROPERTY(QString pendingBookmarkDeleteName READ pendingBookmarkDeleteNameText NOTIFY stateChanged)
    Q_PROPERTY(bool deleteDialogShown READ deleteDialogShown NOTIFY stateChanged)
    Q_PROPERTY(QString deleteDialogMessage READ deleteDialogMessage NOTIFY stateChanged)
    Q_PROPERTY(bool actionInFlight READ actionInFlight NOTIFY stateChanged)
    Q_PROPERTY(bool canCreateBookmark READ canCreateBookmark NOTIFY stateChanged)
    Q_PROPERTY(bool canDeleteBookmark READ canDeleteBookmark NOTIFY stateChanged)

public:
    enum class Mode { changes, status };
    enum class DetailTab { info, diff };
    ChangesViewModel(QuenlarkClient *client, std::optional<std::string> initialChangeID, Mode mode = Mode::changes,
                     QObject *parent = nullptr);
    ~ChangesViewModel() override;

    Mode mode() const { return m_mode; }
    QString modeText() const;
    QString detailTabText() const;
    DetailTab detailTab() const { return m_detailTab; }
    QString repoLine() const;
    bool isLoading() const { return m_mode == Mode::status ? m_statusLoading : m_listLoading; }
    bool listLoading() const { return m_listLoading; }
    const std::optional<QString> &listError() const { return m_listError; }
    QString listErrorText() const { return m_listError.value_or(QString()); }
    bool hasListError() const { return m_listError.has_value(); }
    bool showEmptyState() const { return m_changes.empty() && !m_listLoading; }
    bool didApplyInitialSelection() const { return m_didApplyInitialSelection; }
    const std::vector<PelloryChange> &changes() const { return m_changes; }
    QAbstractListModel *changesModel() { return &m_rows; }
    const std::optional<std::string> &selectedChangeID() const { return m_selectedChangeID; }
    QString selectedChangeIDText() const { return QString::fromStdString(m_selectedChangeID.value_or("")); }
    int selectedIndex() const;
    std::optional<PelloryChange> selectedChange() const;
    QVariantMap selectedChangeFields() const;
    bool hasSelectedChange() const { return selectedChange().has_value(); }
    const std::map<std::string, PelloryChange> &detailCache() const { return m_detailCache; }
    const std::map<std::string, QString> &detailErrors() const { return m_detailErrors; }
    const std::map<std::string, QString> &diffCache() const { return m_diffCache; }
    const std::map<std::string, QString> &diffErrors() const { return m_diffErrors; }
    QString detailErrorText() const;
    bool detailSpinner() const;
    QString diffErrorText() const;
    bool diffSpinner() const;
    QString selectedDiff() const;

    bool statusLoading() const { return m_statusLoading; }
    QString statusText() const { return m_statusText; }
    bool showStatusSection() const { return !m_statusError && !m_statusText.trimmed().isEmpty(); }
    const std::optional<QString> &statusError() const { return m_statusError; }
    QString statusErrorText() const { return m_statusError.value_or(QString()); }
    QString workingDiff() const { return m_workingDiff; }
    const std::optional<QString> &workingDiffError() const { return m_workingDiffError; }
    QString workingDiffErrorText() const { return m_workingDiffError.value_or(QString()); }
    bool showCleanWorkingCopy() const {
        return m_workingDiff.isEmpty() && !m_workingDiffError && !m_statusLoading && !m_statusError;
    }

    const std::optional<QString> &actionMessage() const { return m_actionMessage; }
    QString actionMessageText() const { return m_actionMessage.value_or(QString()); }
    const std::optional<QString> &actionError() const { return m_actionError; }
    QString actionErrorText() const { return m_actionError.value_or(QString()); }
    QString bookmarkName() const { return m_bookmarkName; }
    void setBookmarkName(const QString &name);
    QString bookmarkToDelete() const { return m_bookmarkToDelete; }
    void setBookmarkToDelete(const QString &name);
    const std::optional<QString> &pendingBookmarkDeleteName() const { return m_pendingBookmarkDelete.pending(); }
    QString pendingBookmarkDeleteNameText() const { return m_pendingBookmarkDelete.pending().value_or(QString()); }
    bool deleteDialogShown() const { return m_pendingBookmarkDelete.isPending(); }
    QString deleteDialogMessage() const;
    bool actionInFlight() const { return m_actionInFlight; }
    bool canCreateBookmark() const { return !m_actionInFlight && !m_bookmarkName.trimmed().isEmpty(); }
    bool canDeleteBookmark() const { return !m_actionInFlight && !m_bookmarkToDelete.isEmpty(); }

    // The loads and actions; none fails (failures become the texts above).
    QCoro::Task<void> loadRepo();
    QCoro::Task<void> loadChanges();
    QCoro::Task<void> loadSelectedChange(std::string changeID);
    QCoro::Task<void> loadDetail(std::string changeID);
    QCoro::Task<void> loadDiff(std::string changeID);
    QCoro::Task<void> loadStatus();
    QCoro::Task<void> refreshCurrentMode();
    QCoro::Task<void> performCreateBookmark();
    QCoro::Task<void> performDeleteBookmark(QString name);

    // The screen was shown: loads what the mode shows.
    Q_INVOKABLE void appear();
    // The header's refresh button.
    Q_INVOKABLE void refresh();
    // The list error's Retry: the repository, then the list.
    Q_INVOKABLE void retry();
    // "Changes" or "Status"; a switch loads the new mode's data.
    Q_INVOKABLE void selectMode(const QString &mode);
    Q_INVOKABLE void selectDetailTab(const QString &tab);
    // The row action: selects, clears the action texts, shows the info tab
    // and fetches the change's record and diff unless cached.
    Q_INVOKABLE void selectChange(const QString &changeID);
    Q_INVOKABLE void selectChangeAt(int index);
    Q_INVOKABLE void createBookmark();
    Q_INVOKABLE void requestBookmarkDelete();
    Q_INVOKABLE void confirmBookmarkDelete();
    Q_INVOKABLE void cancelBookmarkDelete();

signals:
    void stateChanged();

private:
    // Loads one change's value into `cache` unless it is there or on its
    // way; a failure's text goes to `errors` instead.
    template <typename Value, typename Call, typename Convert>
    QCoro::Task<void> loadOnce(std::string changeID, std::map<std::string, Value> &cache,
                               std::map<std::string, QString> &errors, std::set<std::string> &loading, Call call,
                               Convert convert);

    void syncBookmarkToDelete();
    void publishRows();

    QPointer<QuenlarkClient> m_client;
    std::optional<std::string> m_initialChangeID;
    Mode m_mode;
    DetailTab m_detailTab = DetailTab::info;
    bool m_didApplyInitialSelection = false;
    std::optional<PelloryRepo> m_repo;
    std::vector<PelloryChange> m_changes;
    std::optional<std::string> m_selectedChangeID;
    std::map<std::string, PelloryChange> m_detailCache;
    std::map<std::string, QString> m_detailErrors;
    std::set<std::string> m_detailLoading;
    std::map<std::string, QString> m_diffCache;
    std::map<std::string, QString> m_diffErrors;
    std::set<std::string> m_diffLoading;
    bool m_listLoading = true;
    std::optional<QString> m_listError;
    bool m_statusLoading = false;
    QString m_statusText;
    std::optional<QString> m_statusError;
    QString m_workingDiff;
    std::optional<QString> m_workingDiffError;
    std::optional<QString> m_actionMessage;
    std::optional<QString> m_actionError;
    QString m_bookmarkName;
    QString m_bookmarkToDelete;
    // The bookmark whose delete is asked about.
    PendingQuestion<QString> m_pendingBookmarkDelete;
    bool m_actionInFlight = false;
    RowList<ChangeListRow> m_rows;
};

} // namespace Quenlark
