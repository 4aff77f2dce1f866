#pragma once
// VCSDashboardViewModel: the version-control dashboard. Loads the changes
// and tickets (two requests at once), then the hosted repository, then its
// landings, open issues and repository workflows (three at once); publishes
// the lists, which sources failed, and what the header, overview and tabs
// derive from them. Each load takes a new generation and applies its results
// only while it is still the newest. Writes no log of its own. Main thread
// only; the client works on the gateway's pool.

#include "controls/CardList.h"
#include "controls/SummaryRowFields.h"
#include "foundation/RowListModel.h"
#include "models/Landing.h"
#include "models/PelloryChange.h"
#include "models/PelloryWorkflow.h"
#include "models/QuenlarkIssue.h"
#include "models/Ticket.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

enum class VCSDashboardTab { overview, changes, landings, issues, tickets, workflows };
QString vcsDashboardTabRawValue(VCSDashboardTab tab);
std::vector<VCSDashboardTab> vcsDashboardVisibleTabs(bool hasPelloryTransport);

// The five sources, in the order the banner names them.
enum class VCSDataSource { changes, landings, issues, tickets, pelloryWorkflows };
QString vcsDataSourceLabel(VCSDataSource source);
// "Unable to load: Landings, Tickets. Affected stats are unavailable."; empty
// when nothing failed.
QString vcsSourceErrorSummary(const std::map<VCSDataSource, QString> &errors);

// What a change's row shows, one role each: the description (the id when it
// has none), the first 12 characters of the id, the author's name (else
// email), the bookmarks and whether it is the working copy.
struct VCSChangeRowFields {
    QString title;
    QString shortId;
    QString author;
    QString bookmarks;
    bool isWorkingCopy = false;
    friend bool operator==(const VCSChangeRowFields &, const VCSChangeRowFields &) = default;

    enum Role { TitleRole = CardListFirstFieldRole, ShortIdRole, AuthorRole, BookmarksRole, IsWorkingCopyRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const VCSChangeRowFields &fields, int role);
};

// What a ticket's row shows, one role each: the status's symbol and colour,
// the content on one line, and the status as sent with whether there is one.
struct VCSTicketRowFields {
    QString icon;
    QString colorName;
    QString content;
    QString status;
    bool hasStatus = false;
    friend bool operator==(const VCSTicketRowFields &, const VCSTicketRowFields &) = default;

    enum Role { IconRole = CardListFirstFieldRole, ColorNameRole, ContentRole, StatusRole, HasStatusRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const VCSTicketRowFields &fields, int role);
};

// What a repository workflow's row shows, one role each: name, path and
// whether it is active.
struct VCSWorkflowRowFields {
    QString name;
    QString path;
    bool isActive = false;
    friend bool operator==(const VCSWorkflowRowFields &, const VCSWorkflowRowFields &) = default;

    enum Role { NameRole = CardListFirstFieldRole, PathRole, IsActiveRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const VCSWorkflowRowFields &fields, int role);
};

VCSChangeRowFields vcsChangeRowFields(const PelloryChange &change);
VCSTicketRowFields vcsTicketRowFields(const Ticket &ticket);
VCSWorkflowRowFields vcsWorkflowRowFields(const PelloryWorkflow &workflow);

class VCSDashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the version-control dashboard")
    Q_PROPERTY(QString tab READ tabRawValue NOTIFY stateChanged)
    Q_PROPERTY(QStringList visibleTabs READ visibleTabNames NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString repoName READ repoNameText NOTIFY stateChanged)
    Q_PROPERTY(bool hasPelloryTransport READ hasPelloryTransport NOTIFY stateChanged)
    Q_PROPERTY(QVariantList indicators READ indicators NOTIFY stateChanged)
    Q_PROPERTY(QVariantList statCards READ statCards NOTIFY stateChanged)
    Q_PROPERTY(QString sourceErrorSummary READ sourceErrorSummary NOTIFY stateChanged)
    // Whether any issue is listed (the overview's open issues show then).
    Q_PROPERTY(bool hasIssues READ hasIssues NOTIFY stateChanged)
    Q_PROPERTY(QVariantList glanceRows READ glanceRows NOTIFY stateChanged)
    // Per list tab ("Changes", …): {message, symbol}, absent when it shows rows.
    Q_PROPERTY(QVariantMap placeholders READ placeholders NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel *changes READ changesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *recentChanges READ recentChangesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *landings READ landingsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *recentLandings READ recentLandingsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *issues READ issuesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *openIssues READ openIssuesModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *tickets READ ticketsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *workflows READ workflowsModel CONSTANT)
    Q_PROPERTY(bool hasOnOpenChange READ hasOnOpenChange CONSTANT)

public:
    using OpenChange = std::function<void(const PelloryChange &)>;

    // `hostedTabsAtStart`: the hosted tabs are offered before the first load
    // (true under UI tests, decided by the composition root).
    VCSDashboardViewModel(QuenlarkClient *client, OpenChange onOpenChange, bool hostedTabsAtStart = false,
                          QObject *parent = nullptr);
    ~VCSDashboardViewModel() override;

    VCSDashboardTab tab() const { return m_tab; }
    QString tabRawValue() const { return vcsDashboardTabRawValue(m_tab); }
    QStringList visibleTabNames() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &repoName() const { return m_repoName; }
    QString repoNameText() const { return m_repoName.value_or(QString()); }
    bool hasPelloryTransport() const { return m_hasPelloryTransport; }
    bool hasOnOpenChange() const { return bool(m_onOpenChange); }
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    const std::vector<PelloryChange> &changes() const { return m_changes; }
    const std::vector<Landing> &landings() const { return m_landings; }
    const std::vector<QuenlarkIssue> &issues() const { return m_issues; }
    const std::vector<Ticket> &tickets() const { return m_tickets; }
    const std::vector<PelloryWorkflow> &pelloryWorkflows() const { return m_workflows; }
    const std::map<VCSDataSource, QString> &sourceErrors() const { return m_sourceErrors; }

    int openLandingsCount() const;
    int openIssuesCount() const;
    std::vector<PelloryChange> workingCopyChanges() const;
    std::vector<PelloryChange> nonWorkingCopyChanges() const;
    std::vector<PelloryWorkflow> activeWorkflows() const;

    QVariantList indicators() const;
    QVariantList statCards() const;
    QString sourceErrorSummary() const { return vcsSourceErrorSummary(m_sourceErrors); }
    bool hasIssues() const { return m_issueRows.count() > 0; }
    QVariantList glanceRows() const;
    QVariantMap placeholders() const;

    QAbstractListModel *changesModel() { return &m_changeRows; }
    QAbstractListModel *recentChangesModel() { return &m_recentChangeRows; }
    QAbstractListModel *landingsModel() { return &m_landingRows; }
    QAbstractListModel *recentLandingsModel() { return &m_recentLandingRows; }
    QAbstractListModel *issuesModel() { return &m_issueRows; }
    QAbstractListModel *openIssuesModel() { return &m_openIssueRows; }
    QAbstractListModel *ticketsModel() { return &m_ticketRows; }
    QAbstractListModel *workflowsModel() { return &m_workflowRows; }

    // One whole load; never fails.
    QCoro::Task<void> loadAll();
    Q_INVOKABLE void scheduleLoadAll();
    Q_INVOKABLE void selectTab(const QString &tab);
    // A change row was tapped: hands the change to the router when it can.
    Q_INVOKABLE void openChange(const QString &changeID);
    // The row a key moves one of the screen's lists to from `index` (the
    // shared list keys); undefined when the key is no move.
    Q_INVOKABLE QVariant listRowForKey(int index, int count, int key, int modifiers = 0) const;

signals:
    void stateChanged();

private:
    void publish();

    QPointer<QuenlarkClient> m_client;
    OpenChange m_onOpenChange;
    VCSDashboardTab m_tab = VCSDashboardTab::overview;
    std::vector<PelloryChange> m_changes;
    std::vector<Landing> m_landings;
    std::vector<QuenlarkIssue> m_issues;
    std::vector<Ticket> m_tickets;
    std::vector<PelloryWorkflow> m_workflows;
    std::optional<QString> m_repoName;
    bool m_hasPelloryTransport = false;
    bool m_isLoading = true;
    std::map<VCSDataSource, QString> m_sourceErrors;
    std::int64_t m_loadGeneration = 0;
    using ChangeCardRow = DashboardListRow<VCSChangeRowFields>;
    using LandingCardRow = DashboardListRow<LandingRowFields>;
    using IssueCardRow = DashboardListRow<IssueRowFields>;
    using TicketCardRow = DashboardListRow<VCSTicketRowFields>;
    using WorkflowCardRow = DashboardListRow<VCSWorkflowRowFields>;
    RowList<ChangeCardRow> m_changeRows;
    RowList<ChangeCardRow> m_recentChangeRows;
    RowList<LandingCardRow> m_landingRows;
    RowList<LandingCardRow> m_recentLandingRows;
    RowList<IssueCardRow> m_issueRows;
    RowList<IssueCardRow> m_openIssueRows;
    RowList<TicketCardRow> m_ticketRows;
    RowList<WorkflowCardRow> m_workflowRows;
};

} // namespace Quenlark
