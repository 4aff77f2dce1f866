#pragma once
// LandingsViewModel: the landings screen. Lists the hosted repository's
// landing requests for a state filter (newest load wins; the selection
// follows a landing by number, then id), shows the selected one's record,
// diff sections and checks (each fetched once per selection, late answers for
// another landing dropped), creates landings, reviews them and lands them
// after a confirmation. Writes no log of its own. Main thread only.

#include "foundation/RowListModel.h"
#include "models/Landing.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

enum class LandingDetailTab { info, diff, checks };
enum class ReviewAction { approve, requestChanges, comment };

// "approve", "request_changes", "comment".
QString reviewActionText(ReviewAction action);
std::optional<ReviewAction> reviewActionFromText(const QString &text);

// What a list row shows of a landing, one role each; the colours are
// names of theme colours.
struct LandingListRow {
    std::string rowId;
    QString title;
    // "#3", or "" without a number.
    QString number;
    // The state's symbol and its colour.
    QString symbol;
    QString symbolColor;
    QString reviewStatus;
    QString reviewColor;
    // The state upper-cased, "" without one.
    QString badge;
    QString badgeColor;
    bool selected = false;

    const std::string &id() const { return rowId; }
    friend bool operator==(const LandingListRow &, const LandingListRow &) = default;

    enum Role {
        RowIdRole = Qt::UserRole + 1,
        TitleRole,
        NumberRole,
        SymbolRole,
        SymbolColorRole,
        ReviewStatusRole,
        ReviewColorRole,
        BadgeRole,
        BadgeColorRole,
        SelectedRole,
    };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const LandingListRow &row, int role);
};

// The row of `landing`, not selected.
LandingListRow landingListRow(const Landing &landing);

class LandingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the landings destination")
    // "", "open", "draft", "merged", "closed" or "other"; the label is "All"
    // or the word capitalised.
    Q_PROPERTY(QString stateFilter READ stateFilterText NOTIFY stateChanged)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString actionError READ actionErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasActionError READ hasActionError NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *landings READ landingsModel CONSTANT)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    // {title, description, fields: [{label, value}], showReview, showLand};
    // empty without one.
    Q_PROPERTY(QVariantMap selectedLanding READ selectedLandingFields NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedLanding READ hasSelectedLanding NOTIFY stateChanged)
    Q_PROPERTY(QString detailTab READ detailTabText NOTIFY stateChanged)
    // "loading", "empty" or "chunks"; the chunks are [{id, title, diff}].
    Q_PROPERTY(QString diffState READ diffState NOTIFY stateChanged)
    Q_PROPERTY(QVariantList diffChunks READ diffChunks NOTIFY stateChanged)
    // "loading", "empty" or "text".
    Q_PROPERTY(QString checksState READ checksState NOTIFY stateChanged)
    Q_PROPERTY(QString checksText READ checksTextValue NOTIFY stateChanged)
    Q_PROPERTY(bool landDialogShown READ landDialogShown NOTIFY stateChanged)
    Q_PROPERTY(QString landDialogMessage READ landDialogMessage NOTIFY stateChanged)
    Q_PROPERTY(bool showCreate READ showCreate NOTIFY stateChanged)
    Q_PROPERTY(QString newTitle READ newTitle WRITE setNewTitle NOTIFY stateChanged)
    Q_PROPERTY(QString newBody READ newBody WRITE setNewBody NOTIFY stateChanged)
    Q_PROPERTY(QString newTarget READ newTarget WRITE setNewTarget NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmitCreate READ canSubmitCreate NOTIFY stateChanged)
    // "" while the review sheet is closed, else the action's text.
    Q_PROPERTY(QString reviewAction READ reviewActionValue NOTIFY stateChanged)
    Q_PROPERTY(bool reviewSheetShown READ reviewSheetShown NOTIFY stateChanged)
    Q_PROPERTY(QString reviewBody READ reviewBody WRITE setReviewBody NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmittingReview READ isSubmittingReview NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmitReview READ canSubmitReview NOTIFY stateChanged)

public:
    explicit LandingsViewModel(QuenlarkClient *client, QObject *parent = nullptr);
    ~LandingsViewModel() override;

    const std::optional<std::string> &stateFilter() const { return m_stateFilter; }
    QString stateFilterText() const { return QString::fromStdString(m_stateFilter.value_or("")); }
    QString filterLabel() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<QString> &actionError() const { return m_actionError; }
    QString actionErrorText() const { return m_actionError.value_or(QString()); }
    bool hasActionError() const { return m_actionError.has_value(); }
    const std::vector<Landing> &landings() const { return m_landings; }
    std::vector<Landing> filteredLandings() const;
    QAbstractListModel *landingsModel() { return &m_rows; }
    bool showEmptyState() const { return !m_isLoading && filteredLandings().empty(); }
    const std::optional<std::string> &selectedId() const { return m_selectedId; }
    const std::optional<std::int64_t> &selectedNumber() const { return m_selectedNumber; }
    const std::optional<Landing> &detailLanding() const { return m_detailLanding; }
    bool isSelected(const Landing &landing) const;
    int selectedIndex() const;
    std::optional<Landing> selectedLanding() const;
    QVariantMap selectedLandingFields() const;
    bool hasSelectedLanding() const { return selectedLanding().has_value(); }
    LandingDetailTab detailTab() const { return m_detailTab; }
    QString detailTabText() const;
    const std::optional<QString> &diffText() const { return m_diffText; }
    const std::optional<QString> &checksText() const { return m_checksText; }
    QString diffState() const;
    QVariantList diffChunks() const;
    QString checksState() const;
    QString checksTextValue() const { return m_checksText.value_or(QString()); }
    int loadGeneration() const { return m_loadGeneration; }
    const std::optional<Landing> &pendingLandTarget() const { return m_pendingLandTarget; }
    bool landDialogShown() const { return m_pendingLandTarget.has_value(); }
    QString landDialogMessage() const;
    bool showCreate() const { return m_showCreate; }
    QString newTitle() const { return m_newTitle; }
    void setNewTitle(const QString &value);
    QString newBody() const { return m_newBody; }
    void setNewBody(const QString &value);
    QString newTarget() const { return m_newTarget; }
    void setNewTarget(const QString &value);
    bool isCreating() const { return m_isCreating; }
    bool canSubmitCreate() const { return !m_isCreating && !m_newTitle.trimmed().isEmpty(); }
    const std::optional<ReviewAction> &reviewAction() const { return m_reviewAction; }
    QString reviewActionValue() const { return m_reviewAction ? reviewActionText(*m_reviewAction) : QString(); }
    bool reviewSheetShown() const { return m_reviewAction.has_value(); }
    QString reviewBody() const { return m_reviewBody; }
    void setReviewBody(const QString &value);
    bool isSubmittingReview() const { return m_isSubmittingReview; }
    bool canSubmitReview() const;

    // The requests; none fails (failures become the texts above).
    QCoro::Task<void> loadLandings();
    QCoro::Task<void> loadDetail(std::int64_t number);
    QCoro::Task<void> loadDiff(std::int64_t number);
    QCoro::Task<void> loadChecks(std::int64_t number);
    QCoro::Task<void> reloadDetail(std::int64_t number);
    QCoro::Task<void> reloadAndSelect(std::int64_t number);
    QCoro::Task<void> land(Landing landing);
    QCoro::Task<void> submitCreateRequest();
    QCoro::Task<void> submitReviewRequest(ReviewAction action);
    void reconcileSelection(const std::vector<Landing> &list);
    void selectLanding(const Landing &landing);
    void selectTab(LandingDetailTab tab);
    void openReview(ReviewAction action);
    // Sets the filter; a change reloads the list (the task ends with that load).
    QCoro::Task<void> setStateFilter(std::optional<std::string> filter);

    Q_INVOKABLE void appear();
    // The refresh button, F5 and the load error's Retry.
    Q_INVOKABLE void refresh();
    // "" (All), "open", "draft", "merged", "closed" or "other".
    Q_INVOKABLE void chooseFilter(const QString &value);
    Q_INVOKABLE void selectLandingAt(int index);
    // Up, Down, Page Up, Page Down, Home and End move the selection as in
    // every list (controls/KeyboardList); false for any other key, Return
    // included (the list re-selects its row itself).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    // "Info", "Diff" or "Checks".
    Q_INVOKABLE void chooseTab(const QString &tab);
    Q_INVOKABLE void dismissActionError();
    Q_INVOKABLE void toggleCreate();
    Q_INVOKABLE void submitCreate();
    Q_INVOKABLE void cancelCreate();
    // The detail pane's Land: asks for the confirmation.
    Q_INVOKABLE void requestLand();
    Q_INVOKABLE void confirmLand();
    Q_INVOKABLE void cancelLand();
    // "approve", "request_changes" or "comment".
    Q_INVOKABLE void chooseReview(const QString &action);
    Q_INVOKABLE void cancelReview();
    // The sheet went away by other means: the body stays.
    Q_INVOKABLE void dismissReview();
    Q_INVOKABLE void submitReview();

signals:
    void stateChanged();

private:
    void changed();

    QPointer<QuenlarkClient> m_client;
    std::vector<Landing> m_landings;
    std::optional<std::string> m_selectedId;
    std::optional<std::int64_t> m_selectedNumber;
    std::optional<Landing> m_detailLanding;
    std::optional<QString> m_diffText;
    std::optional<QString> m_checksText;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<std::string> m_stateFilter;
    int m_loadGeneration = 0;
    // The review and land answers, per landing number: a detail read before
    // one of them must not put back the landing it changed.
    std::map<std::int64_t, int> m_stateAnswers;
    LandingDetailTab m_detailTab = LandingDetailTab::info;
    std::optional<QString> m_actionError;
    std::optional<Landing> m_pendingLandTarget;
    bool m_showCreate = false;
    QString m_newTitle;
    QString m_newBody;
    QString m_newTarget;
    bool m_isCreating = false;
    std::optional<ReviewAction> m_reviewAction;
    QString m_reviewBody;
    bool m_isSubmittingReview = false;
    RowList<LandingListRow> m_rows;
};

} // namespace Quenlark
