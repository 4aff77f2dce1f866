#pragma once
// IssuesViewModel: the issues screen. Lists the hosted repository's issues
// for a state filter (newest load wins, the selection follows an issue by id,
// then by number), fetches an issue's full record when its row is chosen (one
// fetch per issue at a time), creates issues, closes them with an optional
// comment and reopens them. Every failure lands in one banner text. Writes
// no log of its own. Main thread only; the client works on its own pool.

#include "foundation/RowListModel.h"
#include "models/QuenlarkIssue.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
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

// What a list row shows of an issue, one role each.
struct IssueListRow {
    std::string rowId;
    QString title;
    // "#5", or "" without a number.
    QString number;
    // The state is "open" exactly.
    bool isOpen = false;
    // The first three labels.
    QStringList labels;
    // "" when there are none.
    QString commentCount;

    const std::string &id() const { return rowId; }
    friend bool operator==(const IssueListRow &, const IssueListRow &) = default;

    enum Role { RowIdRole = Qt::UserRole + 1, TitleRole, NumberRole, IsOpenRole, LabelsRole, CommentCountRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const IssueListRow &row, int role);
};

IssueListRow issueListRow(const QuenlarkIssue &issue);

class IssuesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the issues destination")
    // "open", "closed", or "" for all issues.
    Q_PROPERTY(QString stateFilter READ stateFilterText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *issues READ issuesModel CONSTANT)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY stateChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY stateChanged)
    // {title, number, state, stateBadge, isOpen, isClosed, labels, assignees, body}; empty without one.
    Q_PROPERTY(QVariantMap selectedIssue READ selectedIssueFields NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedIssue READ hasSelectedIssue NOTIFY stateChanged)
    Q_PROPERTY(bool detailLoading READ detailLoading NOTIFY stateChanged)
    Q_PROPERTY(bool showCreate READ showCreate NOTIFY stateChanged)
    Q_PROPERTY(QString newTitle READ newTitle WRITE setNewTitle NOTIFY stateChanged)
    Q_PROPERTY(QString newBody READ newBody WRITE setNewBody NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmitCreate READ canSubmitCreate NOTIFY stateChanged)
    Q_PROPERTY(bool closeSheetShown READ closeSheetShown NOTIFY stateChanged)
    Q_PROPERTY(QString closeTargetTitle READ closeTargetTitle NOTIFY stateChanged)
    Q_PROPERTY(QString closeComment READ closeComment WRITE setCloseComment NOTIFY stateChanged)
    Q_PROPERTY(bool isClosing READ isClosing NOTIFY stateChanged)

public:
    explicit IssuesViewModel(QuenlarkClient *client, QObject *parent = nullptr);
    ~IssuesViewModel() override;

    const std::optional<std::string> &stateFilter() const { return m_stateFilter; }
    QString stateFilterText() const { return QString::fromStdString(m_stateFilter.value_or("")); }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const std::vector<QuenlarkIssue> &issues() const { return m_issues; }
    QAbstractListModel *issuesModel() { return &m_rows; }
    bool showEmptyState() const { return m_issues.empty() && !m_isLoading; }
    const std::optional<std::string> &selectedId() const { return m_selectedId; }
    QString selectedIdText() const { return QString::fromStdString(m_selectedId.value_or("")); }
    int selectedIndex() const;
    std::optional<QuenlarkIssue> selectedIssue() const;
    QVariantMap selectedIssueFields() const;
    bool hasSelectedIssue() const { return selectedIssue().has_value(); }
    const std::set<std::string> &detailLoadingIds() const { return m_detailLoadingIds; }
    bool detailLoading() const { return m_selectedId && m_detailLoadingIds.contains(*m_selectedId); }
    int loadGeneration() const { return m_loadGeneration; }
    bool showCreate() const { return m_showCreate; }
    QString newTitle() const { return m_newTitle; }
    void setNewTitle(const QString &title);
    QString newBody() const { return m_newBody; }
    void setNewBody(const QString &body);
    bool isCreating() const { return m_isCreating; }
    bool canSubmitCreate() const { return !m_isCreating && !m_newTitle.trimmed().isEmpty(); }
    const std::optional<QuenlarkIssue> &closeTarget() const { return m_closeTarget; }
    bool closeSheetShown() const { return m_closeTarget.has_value(); }
    QString closeTargetTitle() const;
    QString closeComment() const { return m_closeComment; }
    void setCloseComment(const QString &comment);
    bool isClosing() const { return m_isClosing; }

    // The requests; none fails (failures become the banner text).
    QCoro::Task<void> loadIssues();
    QCoro::Task<void> loadIssueDetail(QuenlarkIssue issue);
    QCoro::Task<void> submitCreateRequest();
    QCoro::Task<void> submitCloseRequest(QuenlarkIssue issue);
    QCoro::Task<void> submitReopenRequest(QuenlarkIssue issue);
    // Replaces the issue found by id (or by number, both set) in place, else
    // inserts it at the top or appends it.
    void upsertIssue(const QuenlarkIssue &issue, bool insertAtTop);
    void applyCreatedIssue(const QuenlarkIssue &issue);
    // Sets the filter; a change reloads the list (the task ends with that load).
    QCoro::Task<void> setStateFilter(std::optional<std::string> filter);

    // The screen was shown: the first load.
    Q_INVOKABLE void appear();
    // The refresh button, F5 and the banner's Retry.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void dismissError();
    // "Open", "Closed" or "All".
    Q_INVOKABLE void chooseFilter(const QString &button);
    Q_INVOKABLE void selectIssue(const QString &id);
    Q_INVOKABLE void selectIssueAt(int index);
    // Up, Down, Page Up, Page Down, Home and End move the selection as in
    // every list (controls/KeyboardList); false for any other key, Return
    // included (the list re-selects its row itself).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    Q_INVOKABLE void toggleCreate();
    Q_INVOKABLE void submitCreate();
    Q_INVOKABLE void cancelCreate();
    // The detail pane's "Close" and "Reopen" for the shown issue.
    Q_INVOKABLE void beginClose();
    Q_INVOKABLE void reopenSelected();
    Q_INVOKABLE void cancelClose();
    // The sheet went away by other means: the comment stays.
    Q_INVOKABLE void dismissCloseSheet();
    Q_INVOKABLE void submitClose();

signals:
    void stateChanged();

private:
    void publishRows();
    // A close or reopen of issue `number` answered with this issue.
    void applyStateAnswer(std::int64_t number, const QuenlarkIssue &issue);

    QPointer<QuenlarkClient> m_client;
    std::vector<QuenlarkIssue> m_issues;
    std::optional<std::string> m_selectedId;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::optional<std::string> m_stateFilter = std::string("open");
    bool m_showCreate = false;
    QString m_newTitle;
    QString m_newBody;
    bool m_isCreating = false;
    std::set<std::string> m_detailLoadingIds;
    int m_loadGeneration = 0;
    // The close and reopen answers applied, per issue number and in all: a
    // detail or list read before one of them must not put back the state it
    // replaced.
    std::map<std::int64_t, int> m_stateAnswers;
    int m_stateAnswerCount = 0;
    std::optional<QuenlarkIssue> m_closeTarget;
    QString m_closeComment;
    bool m_isClosing = false;
    RowList<IssueListRow> m_rows;
};

} // namespace Quenlark
