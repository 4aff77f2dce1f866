/*
 * Loads repository data for a dashboard and turns it into card rows, counts and placeholder texts.
 * loadAll drives the flow: it fetches changes and tickets, then asks for the current repo, and
 * only with one does it fetch landings, issues and workflows. Each stage stores its lists in
 * members and calls publish, which refills the row models and emits stateChanged; the getters work
 * out their values from the same members when asked. The object may be gone or a newer load begun
 * after any await, so loadAll checks for both before it touches members again.
 */
#include "vcs/VCSDashboardViewModel.h"

#include "controls/CardList.h"
#include "controls/KeyboardList.h"
#include "controls/SummaryRowFields.h"
#include "gateway/QuenlarkClient.h"
#include "models/PelloryRepo.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

// One source's outcome: the list (empty on failure) and the error text.
template <typename T> struct DashboardLoadResult {
    std::vector<T> value;
    std::optional<QString> error;
};

// Folds both outcomes into one shape, so loadAll can assign the list without a branch: a failed
// source yields an empty list, which replaces the rows of an earlier load, and its error text is
// kept beside it.
template <typename T> DashboardLoadResult<T> loadResult(std::expected<std::vector<T>, CallError> result) {
    if (result)
        return {std::move(*result), std::nullopt};
    return {{}, QString::fromStdString(result.error().description())};
}

// Client and call are taken by value so that the coroutine's frame owns them; loadAll keeps the
// task and awaits it in a later statement, when the lambda it passed no longer exists.
template <typename T, typename Call>
QCoro::Task<DashboardLoadResult<T>> loadSource(QPointer<QuenlarkClient> client, Call call) {
    // The QPointer reads null once the client is destroyed. That case is reported as an ordinary
    // source error, so callers need no separate path for it.
    if (!client)
        co_return DashboardLoadResult<T>{{}, QStringLiteral("The engine client is gone")};
    auto result = co_await call(*client);
    co_return loadResult<T>(std::move(result));
}

// Makes state and status comparisons ignore case; a missing text becomes an empty one and so
// matches none of the words it is compared with.
QString lower(const std::optional<std::string> &text) { return QString::fromStdString(text.value_or("")).toLower(); }

constexpr std::size_t overviewRowLimit = 5;

// These give each row its key for dashboardListRows. Changes and workflows need their own
// functions because one names its ID differently and the other holds a value that must be turned
// into text.
std::string changeIdOf(const PelloryChange &change) { return change.changeID; }
std::string workflowIdOf(const PelloryWorkflow &workflow) { return std::to_string(workflow.id); }
template <typename T> std::string idOf(const T &item) { return item.id; }

} // namespace

// These texts are more than labels: selectTab compares against them and placeholders uses them as
// map keys, so a changed text must be changed for the callers of both as well.
QString vcsDashboardTabRawValue(VCSDashboardTab tab) {
    switch (tab) {
    case VCSDashboardTab::overview: return QStringLiteral("Overview");
    case VCSDashboardTab::changes: return QStringLiteral("Changes");
    case VCSDashboardTab::landings: return QStringLiteral("Landings");
    case VCSDashboardTab::issues: return QStringLiteral("Issues");
    case VCSDashboardTab::tickets: return QStringLiteral("Tickets");
    case VCSDashboardTab::workflows: return QStringLiteral("Workflows");
    }
    return {};
}

std::vector<VCSDashboardTab> vcsDashboardVisibleTabs(bool hasPelloryTransport) {
    using T = VCSDashboardTab;
    // Landings, issues and workflows are loaded only when a repo was found, so their tabs appear
    // only then.
    if (hasPelloryTransport)
        return {T::overview, T::changes, T::landings, T::issues, T::tickets, T::workflows};
    return {T::overview, T::changes, T::tickets};
}

QString vcsDataSourceLabel(VCSDataSource source) {
    switch (source) {
    case VCSDataSource::changes: return QStringLiteral("Changes");
    case VCSDataSource::landings: return QStringLiteral("Landings");
    case VCSDataSource::issues: return QStringLiteral("Issues");
    case VCSDataSource::tickets: return QStringLiteral("Tickets");
    case VCSDataSource::pelloryWorkflows: return QStringLiteral("Workflows");
    }
    return {};
}

// Names the failed sources but leaves out their messages. With changes and issues in the map the
// text starts "Unable to load: Changes, Issues."; an empty map gives an empty string.
QString vcsSourceErrorSummary(const std::map<VCSDataSource, QString> &errors) {
    if (errors.empty())
        return {};
    QStringList names;
    for (const auto &[source, message] : errors) // the map keeps the sources' order
        names << vcsDataSourceLabel(source);
    return QStringLiteral("Unable to load: %1. Affected stats are unavailable.").arg(names.join(QStringLiteral(", ")));
}

VCSChangeRowFields vcsChangeRowFields(const PelloryChange &change) {
    QString author;
    // A name that is present wins even if it is empty; the email is used only when there is no
    // name, and the author stays empty when both are missing.
    if (change.author)
        author = QString::fromStdString(change.author->name ? *change.author->name
                                                            : change.author->email.value_or(std::string()));
    QStringList bookmarks;
    for (const auto &name : change.bookmarks.value_or(std::vector<std::string>{}))
        bookmarks << QString::fromStdString(name);
    // An empty description counts as none, so the title falls back to the full change ID and the
    // row still has something to show.
    const bool described = change.description && !change.description->empty();
    return {QString::fromStdString(described ? *change.description : change.changeID),
            QString::fromStdString(change.changeID.substr(0, 12)), author, bookmarks.join(QStringLiteral(", ")),
            change.isWorkingCopy.value_or(false)};
}

QHash<int, QByteArray> VCSChangeRowFields::roleNames() {
    return {{TitleRole, "title"},
            {ShortIdRole, "shortId"},
            {AuthorRole, "author"},
            {BookmarksRole, "bookmarks"},
            {IsWorkingCopyRole, "isWorkingCopy"}};
}

QVariant VCSChangeRowFields::roleData(const VCSChangeRowFields &fields, int role) {
    switch (role) {
    case TitleRole: return fields.title;
    case ShortIdRole: return fields.shortId;
    case AuthorRole: return fields.author;
    case BookmarksRole: return fields.bookmarks;
    case IsWorkingCopyRole: return fields.isWorkingCopy;
    }
    return {};
}

// Maps the status to an icon and a colour without regard to case. A missing or unlisted status
// keeps the defaults, the ticket icon in the warning colour; "Open" changes only the colour, and
// "Done" changes both.
VCSTicketRowFields vcsTicketRowFields(const Ticket &ticket) {
    const QString status = lower(ticket.status);
    QString icon = QStringLiteral("ticket");
    QString color = QStringLiteral("warning");
    if (status == QStringLiteral("open") || status == QStringLiteral("active")) {
        color = QStringLiteral("accent");
    } else if (status == QStringLiteral("closed") || status == QStringLiteral("done") ||
               status == QStringLiteral("resolved")) {
        icon = QStringLiteral("checkmark.circle.fill");
        color = QStringLiteral("textTertiary");
    }
    QString content = QString::fromStdString(ticket.content.value_or(std::string()));
    // Line feeds become spaces so the content fits one row, then the ends are trimmed: "
    // Fix\nbuild " becomes "Fix build".
    content.replace(u'\n', u' ');
    // The status text keeps its original case. The last field tells a missing status from an empty
    // one, which the text alone can't.
    return {icon, color, content.trimmed(), QString::fromStdString(ticket.status.value_or(std::string())),
            ticket.status.has_value()};
}

QHash<int, QByteArray> VCSTicketRowFields::roleNames() {
    return {{IconRole, "icon"},
            {ColorNameRole, "colorName"},
            {ContentRole, "content"},
            {StatusRole, "status"},
            {HasStatusRole, "hasStatus"}};
}

QVariant VCSTicketRowFields::roleData(const VCSTicketRowFields &fields, int role) {
    switch (role) {
    case IconRole: return fields.icon;
    case ColorNameRole: return fields.colorName;
    case ContentRole: return fields.content;
    case StatusRole: return fields.status;
    case HasStatusRole: return fields.hasStatus;
    }
    return {};
}

VCSWorkflowRowFields vcsWorkflowRowFields(const PelloryWorkflow &workflow) {
    return {QString::fromStdString(workflow.name), QString::fromStdString(workflow.path), workflow.isActive};
}

QHash<int, QByteArray> VCSWorkflowRowFields::roleNames() {
    return {{NameRole, "name"}, {PathRole, "path"}, {IsActiveRole, "isActive"}};
}

QVariant VCSWorkflowRowFields::roleData(const VCSWorkflowRowFields &fields, int role) {
    switch (role) {
    case NameRole: return fields.name;
    case PathRole: return fields.path;
    case IsActiveRole: return fields.isActive;
    }
    return {};
}

// hostedTabsAtStart only decides which tabs show until a load has looked for the repo; loadAll
// then overwrites it. Each row model is given the role names and the reader of its own row type,
// so the two must come from the same type.
VCSDashboardViewModel::VCSDashboardViewModel(QuenlarkClient *client, OpenChange onOpenChange, bool hostedTabsAtStart,
                                             QObject *parent)
    : QObject(parent), m_client(client), m_onOpenChange(std::move(onOpenChange)),
      m_hasPelloryTransport(hostedTabsAtStart), m_changeRows(ChangeCardRow::roleNames(), ChangeCardRow::roleData),
      m_recentChangeRows(ChangeCardRow::roleNames(), ChangeCardRow::roleData),
      m_landingRows(LandingCardRow::roleNames(), LandingCardRow::roleData),
      m_recentLandingRows(LandingCardRow::roleNames(), LandingCardRow::roleData),
      m_issueRows(IssueCardRow::roleNames(), IssueCardRow::roleData),
      m_openIssueRows(IssueCardRow::roleNames(), IssueCardRow::roleData),
      m_ticketRows(TicketCardRow::roleNames(), TicketCardRow::roleData),
      m_workflowRows(WorkflowCardRow::roleNames(), WorkflowCardRow::roleData) {}

VCSDashboardViewModel::~VCSDashboardViewModel() = default;

QStringList VCSDashboardViewModel::visibleTabNames() const {
    QStringList names;
    for (auto tab : vcsDashboardVisibleTabs(m_hasPelloryTransport))
        names << vcsDashboardTabRawValue(tab);
    return names;
}

// Both "open" and "ready" count as open, in any letter case; a landing without a state isn't
// counted.
int VCSDashboardViewModel::openLandingsCount() const {
    return int(std::count_if(m_landings.begin(), m_landings.end(), [](const Landing &landing) {
        const QString state = lower(landing.state);
        return state == QStringLiteral("open") || state == QStringLiteral("ready");
    }));
}

int VCSDashboardViewModel::openIssuesCount() const {
    return int(std::count_if(m_issues.begin(), m_issues.end(),
                             [](const QuenlarkIssue &issue) { return lower(issue.state) == QStringLiteral("open"); }));
}

// A change that doesn't say whether it is the working copy counts as not being it, here and in
// nonWorkingCopyChanges, so each change lands in exactly one of the two lists.
std::vector<PelloryChange> VCSDashboardViewModel::workingCopyChanges() const {
    std::vector<PelloryChange> out;
    std::copy_if(m_changes.begin(), m_changes.end(), std::back_inserter(out),
                 [](const PelloryChange &change) { return change.isWorkingCopy.value_or(false); });
    return out;
}

std::vector<PelloryChange> VCSDashboardViewModel::nonWorkingCopyChanges() const {
    std::vector<PelloryChange> out;
    std::copy_if(m_changes.begin(), m_changes.end(), std::back_inserter(out),
                 [](const PelloryChange &change) { return !change.isWorkingCopy.value_or(false); });
    return out;
}

std::vector<PelloryWorkflow> VCSDashboardViewModel::activeWorkflows() const {
    std::vector<PelloryWorkflow> out;
    std::copy_if(m_workflows.begin(), m_workflows.end(), std::back_inserter(out),
                 [](const PelloryWorkflow &workflow) { return workflow.isActive; });
    return out;
}

QVariantList VCSDashboardViewModel::indicators() const {
    QVariantList list;
    const auto add = [&](int count, const char *word, const char *color, const char *name) {
        // A count of zero adds no entry, so the list is empty when nothing is open.
        if (count < 1)
            return;
        list << QVariantMap{{QStringLiteral("text"),
                             QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(word)).arg(count == 1 ? "" : "s")},
                            {QStringLiteral("colorName"), QString::fromLatin1(color)},
                            {QStringLiteral("objectName"), QString::fromLatin1(name)}};
    };
    add(openLandingsCount(), "open landing", "accent", "vcsDashboard.indicator.openLandings");
    add(openIssuesCount(), "open issue", "success", "vcsDashboard.indicator.openIssues");
    return list;
}

QVariantList VCSDashboardViewModel::statCards() const {
    const auto card = [&](const char *title, VCSDataSource source, int count, const char *icon, const char *color) {
        // A failed source has an empty list, and its count of 0 would read as a real result. The
        // dash, the warning icon and the warning colour replace it.
        const bool down = m_sourceErrors.contains(source);
        return dashboardStatCard(QString::fromLatin1(title), down ? QStringLiteral("\u2014") : QString::number(count),
                                 down ? QStringLiteral("exclamationmark.triangle.fill") : QString::fromLatin1(icon),
                                 down ? QStringLiteral("warning") : QString::fromLatin1(color));
    };
    return {card("Changes", VCSDataSource::changes, int(m_changes.size()), "point.3.connected.trianglepath.dotted",
                 "accent"),
            card("Open Landings", VCSDataSource::landings, openLandingsCount(), "arrow.down.to.line", "accent"),
            card("Open Issues", VCSDataSource::issues, openIssuesCount(), "exclamationmark.circle.fill", "success"),
            card("Tickets", VCSDataSource::tickets, int(m_tickets.size()), "ticket", "warning")};
}

// Each row pairs a total with the part that matters, such as "12 total · 3 open". A failed source
// shows "Unavailable" in place of both numbers.
QVariantList VCSDashboardViewModel::glanceRows() const {
    const auto detail = [&](VCSDataSource source, std::size_t total, std::size_t part, const char *word) {
        if (m_sourceErrors.contains(source))
            return QStringLiteral("Unavailable");
        return QStringLiteral("%1 total \u00B7 %2 %3").arg(total).arg(part).arg(QLatin1String(word));
    };
    return {
        dashboardMetric(QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("Changes"),
                        detail(VCSDataSource::changes, m_changes.size(), workingCopyChanges().size(), "working copy")),
        dashboardMetric(QStringLiteral("arrow.down.to.line"), QStringLiteral("Landings"),
                        detail(VCSDataSource::landings, m_landings.size(), std::size_t(openLandingsCount()), "open")),
        dashboardMetric(QStringLiteral("exclamationmark.circle"), QStringLiteral("Issues"),
                        detail(VCSDataSource::issues, m_issues.size(), std::size_t(openIssuesCount()), "open")),
        dashboardMetric(
            QStringLiteral("point.3.filled.connected.trianglepath.dotted"), QStringLiteral("Quenlark Workflows"),
            detail(VCSDataSource::pelloryWorkflows, m_workflows.size(), activeWorkflows().size(), "active"))};
}

// Builds a map from tab name to message and symbol for the tabs that have no rows. A tab with rows
// has no entry, so the view can take a missing key to mean that the list is to be shown; the
// overview tab never has one.
QVariantMap VCSDashboardViewModel::placeholders() const {
    struct Tab {
        VCSDashboardTab tab;
        VCSDataSource source;
        bool empty;
        const char *failure;
        const char *emptyText;
        const char *symbol;
    };
    const Tab tabs[] = {
        {VCSDashboardTab::changes, VCSDataSource::changes, m_changes.empty(), "Unable to load changes",
         "No changes found", "point.3.connected.trianglepath.dotted"},
        {VCSDashboardTab::landings, VCSDataSource::landings, m_landings.empty(), "Unable to load landings",
         "No landings found", "arrow.down.to.line"},
        {VCSDashboardTab::issues, VCSDataSource::issues, m_issues.empty(), "Unable to load issues", "No issues found",
         "exclamationmark.circle"},
        {VCSDashboardTab::tickets, VCSDataSource::tickets, m_tickets.empty(), "Unable to load tickets",
         "No tickets found", "ticket"},
        {VCSDashboardTab::workflows, VCSDataSource::pelloryWorkflows, m_workflows.empty(), "Unable to load workflows",
         "No Quenlark workflows found", "point.3.filled.connected.trianglepath.dotted"},
    };
    QVariantMap shown;
    // While a load runs, an empty list may only mean that its answer hasn't come yet, so no tab
    // claims to be empty or failed.
    if (m_isLoading)
        return shown;
    for (const Tab &t : tabs) {
        if (!t.empty)
            continue;
        // The same empty list means two things: with a recorded error the tab shows its failure
        // text, without one the text for no results.
        const bool failed = m_sourceErrors.contains(t.source);
        shown.insert(vcsDashboardTabRawValue(t.tab),
                     QVariantMap{{QStringLiteral("message"), QString::fromLatin1(failed ? t.failure : t.emptyText)},
                                 {QStringLiteral("symbol"), failed ? QStringLiteral("exclamationmark.triangle")
                                                                   : QString::fromLatin1(t.symbol)}});
    }
    return shown;
}

// Refills every row model from the member lists and only then emits stateChanged, so a handler
// that reads the rows or the getters sees one consistent state. Any code that replaces a member
// list must call this afterwards, or the rows keep the old data.
void VCSDashboardViewModel::publish() {
    std::vector<QuenlarkIssue> open;
    std::copy_if(m_issues.begin(), m_issues.end(), std::back_inserter(open),
                 [](const QuenlarkIssue &issue) { return lower(issue.state) == QStringLiteral("open"); });
    m_changeRows.setRows(dashboardListRows(m_changes, &changeIdOf, vcsChangeRowFields));
    // The filter runs before the cut, so working copy changes don't use up any of the five
    // overview rows.
    m_recentChangeRows.setRows(
        dashboardListRows(firstRows(nonWorkingCopyChanges(), overviewRowLimit), &changeIdOf, vcsChangeRowFields));
    // Only the rows are cut to the limit. The counts in statCards and glanceRows use the whole
    // lists and can be larger than the number of rows shown.
    m_landingRows.setRows(
        dashboardListRows(firstRows(m_landings, dashboardHostedRowLimit), &idOf<Landing>, landingRowFields));
    m_recentLandingRows.setRows(
        dashboardListRows(firstRows(m_landings, overviewRowLimit), &idOf<Landing>, landingRowFields));
    m_issueRows.setRows(
        dashboardListRows(firstRows(m_issues, dashboardHostedRowLimit), &idOf<QuenlarkIssue>, issueRowFields));
    // Filtered to open issues first, then cut, so closed ones can't push open ones out of the five
    // rows.
    m_openIssueRows.setRows(dashboardListRows(firstRows(open, overviewRowLimit), &idOf<QuenlarkIssue>, issueRowFields));
    m_ticketRows.setRows(
        dashboardListRows(firstRows(m_tickets, dashboardHostedRowLimit), &idOf<Ticket>, vcsTicketRowFields));
    m_workflowRows.setRows(dashboardListRows(m_workflows, &workflowIdOf, vcsWorkflowRowFields));
    emit stateChanged();
}

// Publishes up to three times: after changes and tickets, once a repo is known, and at the end.
// Lists not fetched yet keep the previous load's contents in between, so a reload doesn't blank
// the hosted rows.
QCoro::Task<void> VCSDashboardViewModel::loadAll() {
    QPointer self(this);
    // Each load takes a new number. If load 2 starts while load 1 is waiting, the member becomes
    // 2, and load 1 resumes with 1, fails the test below and stops.
    const std::int64_t generation = ++m_loadGeneration;
    // The test of self must come first: after an await this object may be destroyed, and reading
    // m_loadGeneration would then touch freed memory.
    const auto current = [&] { return self && m_loadGeneration == generation; };
    m_isLoading = true;
    // Old errors go at once, so the cards show counts instead of dashes while the new load runs.
    m_sourceErrors.clear();
    emit stateChanged();
    // A local copy, so that later steps can reach the client without going through this object,
    // which may be gone by then.
    QPointer<QuenlarkClient> client = m_client;
    // Errors collect here and move into m_sourceErrors at the end, so an overtaken load leaves
    // none of its own behind.
    std::map<VCSDataSource, QString> errors;

    // Both requests start at once; nothing is applied before both have ended.
    auto changesTask = loadSource<PelloryChange>(client, [](QuenlarkClient &c) { return c.listChanges(50); });
    auto ticketsTask = loadSource<Ticket>(client, [](QuenlarkClient &c) { return c.listTickets(); });
    auto changes = co_await std::move(changesTask);
    auto tickets = co_await std::move(ticketsTask);
    // An overtaken load returns without clearing m_isLoading, because that flag now belongs to the
    // newer load.
    if (!current())
        co_return;
    m_changes = std::move(changes.value);
    m_tickets = std::move(tickets.value);
    if (changes.error)
        errors[VCSDataSource::changes] = *changes.error;
    if (tickets.error)
        errors[VCSDataSource::tickets] = *tickets.error;
    // Shows changes and tickets before the repo lookup, so they don't have to wait for the slower
    // chain of requests that follows.
    publish();

    std::optional<PelloryRepo> repo;
    if (client) {
        auto found = co_await client->getCurrentRepo();
        if (found)
            repo = std::move(*found);
    }
    // A lookup that failed and one not made because the client is gone both end here, treated as
    // having no repo. The hosted lists are cleared so that rows of an earlier repo don't remain.
    if (!repo) {
        if (!current())
            co_return;
        m_hasPelloryTransport = false;
        m_repoName.reset();
        m_landings.clear();
        m_issues.clear();
        m_workflows.clear();
    } else {
        if (!current())
            co_return;
        // The full name is preferred, then the short one; with neither, the repo name is left
        // unset while the hosted tabs still appear.
        const auto name = repo->fullName ? repo->fullName : repo->name;
        m_repoName = name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
        m_hasPelloryTransport = true;
        // Makes the hosted tabs and the repo name visible while the three requests below are still
        // running.
        publish();

        // All three tasks are created before the first is awaited, so the requests overlap and the
        // wait is about that of the slowest, not their sum.
        auto landingsTask = loadSource<Landing>(client, [](QuenlarkClient &c) { return c.listLandings(std::nullopt); });
        auto issuesTask = loadSource<QuenlarkIssue>(client, [](QuenlarkClient &c) { return c.listIssues("open"); });
        auto workflowsTask =
            loadSource<PelloryWorkflow>(client, [](QuenlarkClient &c) { return c.listPelloryWorkflows(100); });
        auto landings = co_await std::move(landingsTask);
        auto issues = co_await std::move(issuesTask);
        auto workflows = co_await std::move(workflowsTask);
        if (!current())
            co_return;
        m_landings = std::move(landings.value);
        m_issues = std::move(issues.value);
        m_workflows = std::move(workflows.value);
        if (landings.error)
            errors[VCSDataSource::landings] = *landings.error;
        if (issues.error)
            errors[VCSDataSource::issues] = *issues.error;
        if (workflows.error)
            errors[VCSDataSource::pelloryWorkflows] = *workflows.error;
    }
    m_sourceErrors = std::move(errors);
    // The selected tab may have just lost its place, for example Issues when no repo was found;
    // the selection then returns to the overview.
    const auto tabs = vcsDashboardVisibleTabs(m_hasPelloryTransport);
    if (std::find(tabs.begin(), tabs.end(), m_tab) == tabs.end())
        m_tab = VCSDashboardTab::overview;
    // Cleared before publish, since its signal makes views read placeholders, which stays empty
    // while this flag is set.
    m_isLoading = false;
    publish();
}

// Starts a load without waiting for it. The dropped task doesn't stop the coroutine, which runs on
// and reports through stateChanged.
void VCSDashboardViewModel::scheduleLoadAll() { loadAll(); }

// Accepts the name of any tab, including hosted ones not visible at the moment; the end of loadAll
// moves such a choice back to the overview if there is still no repo. An unknown name or the tab
// already selected changes nothing and emits nothing.
void VCSDashboardViewModel::selectTab(const QString &tab) {
    for (auto candidate : vcsDashboardVisibleTabs(true))
        if (vcsDashboardTabRawValue(candidate) == tab && candidate != m_tab) {
            m_tab = candidate;
            emit stateChanged();
        }
}

QVariant VCSDashboardViewModel::listRowForKey(int index, int count, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, count, key, modifiers);
    // An invalid QVariant says that the key leads to no row, which keeps that case apart from a
    // move to row 0.
    return row ? QVariant(*row) : QVariant();
}

// Finds the full change by its ID, since the view holds only row fields. An ID that a reload has
// removed from the list is ignored.
void VCSDashboardViewModel::openChange(const QString &changeID) {
    if (!m_onOpenChange)
        return;
    for (const auto &change : m_changes)
        if (QString::fromStdString(change.changeID) == changeID) {
            m_onOpenChange(change);
            // Returning right after the callback also means the loop doesn't touch m_changes
            // again, should the callback have led to its being replaced.
            return;
        }
}

} // namespace Quenlark
