// The version-control dashboard over the `pellory` stand-in on a copy of the
// demo project: the counts, rows and texts of a whole load, failed sources
// and the banner, the repository lookup failing with a hosted tab selected,
// the 20-row cut, and a superseded load whose late results are dropped.

#include "vcs/VCSDashboardViewModel.h"

#include "VcsTestSupport.h"
#include "support/CardRowRoles.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

// Reads one key of every map, in order. A map without the key gives an empty string, so the result
// keeps the list's length and a misspelt key shows up as a blank entry.
QStringList texts(const QVariantList &maps, const char *key) {
    QStringList out;
    for (const auto &map : maps)
        out << map.toMap()[QString::fromLatin1(key)].toString();
    return out;
}

} // namespace

TEST(VCSDashboardViewModel, AWholeLoadOfTheDemo) {
    DemoProject demo;
    std::vector<std::string> opened;
    // The callback holds `opened` by reference and the model is given the client's address, so
    // both are declared before the model and outlive it.
    VCSDashboardViewModel model(&demo.client, [&](const PelloryChange &change) { opened.push_back(change.changeID); });
    // The model counts as loading before any load is started, and the hosted tabs are absent until
    // the repository lookup has succeeded; the tab count below then goes from 3 to 6.
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.visibleTabNames(), (QStringList{"Overview", "Changes", "Tickets"}));
    QCoro::waitFor(model.loadAll());

    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.repoName(), QStringLiteral("quenlark/demo"));
    EXPECT_EQ(model.visibleTabNames().size(), 6);
    EXPECT_EQ(model.changes().size(), 10u);
    EXPECT_EQ(model.workingCopyChanges().size(), 1u);
    EXPECT_EQ(model.openLandingsCount(), 2);
    EXPECT_EQ(model.openIssuesCount(), 3);
    // Tickets have no local serving: the only failed source.
    EXPECT_EQ(model.sourceErrorSummary(), QStringLiteral("Unable to load: Tickets. Affected stats are unavailable."));
    // The cards stand in the order changes, open landings, open issues, tickets. A failed source
    // reads as a dash, which keeps it apart from a real count of 0.
    EXPECT_EQ(texts(model.statCards(), "value"), (QStringList{"10", "2", "3", "\u2014"}));
    EXPECT_EQ(texts(model.statCards(), "icon")[3], QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(texts(model.indicators(), "text"), (QStringList{"2 open landings", "3 open issues"}));
    // These rows give totals beside the open or active part: 8 landings of which 2 are open,
    // matching the card's 2. The failed tickets get no row here.
    EXPECT_EQ(texts(model.glanceRows(), "detail"),
              (QStringList{"10 total \u00B7 1 working copy", "8 total \u00B7 2 open", "3 total \u00B7 3 open",
                           "4 total \u00B7 3 active"}));
    // The overview cuts its list to 5, while the Changes tab's model holds all 10.
    EXPECT_EQ(model.recentChangesModel()->rowCount(), 5);
    EXPECT_EQ(model.changesModel()->rowCount(), 10);
    // A repository workflow's row goes by its number written in decimal.
    ASSERT_EQ(model.workflowsModel()->rowCount(), 4);
    EXPECT_EQ(model.workflowsModel()->index(0, 0).data(CardListRowIdRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(model.placeholders()[QStringLiteral("Tickets")].toMap()["message"].toString(),
              QStringLiteral("Unable to load tickets"));
    EXPECT_FALSE(model.placeholders().contains(QStringLiteral("Changes")));
    // countOf compares whole command lines, so an added or reordered argument would make these
    // counts 0. One run each shows that a load does not ask a source twice.
    EXPECT_EQ(demo.countOf("change list --json"), 1);
    EXPECT_EQ(demo.countOf("issue list --json --state open"), 1);
    EXPECT_EQ(demo.countOf("workflow list --json"), 1);
    EXPECT_EQ(demo.countOf("land list --json"), 1);

    // No event loop runs between this call and the check, so the callback has to be called before
    // openChange returns.
    model.openChange(QStringLiteral("rqzvnmlo"));
    EXPECT_EQ(opened, std::vector<std::string>{"rqzvnmlo"});
}

TEST(VCSDashboardViewModel, FailedSourcesAndTheRepositoryLookup) {
    // `failures` names the commands that must fail, `tabs` is the tab count after the load, and
    // `values` are the stat cards' texts in card order.
    struct Case {
        const char *failures;
        QString banner;
        int tabs;
        QStringList values;
    };
    const Case cases[] = {
        {"land list,issue list,workflow list",
         "Unable to load: Landings, Issues, Tickets, Workflows. Affected stats are unavailable.",
         6,
         {"10", "\u2014", "\u2014", "\u2014"}},
        {"change list,land list,issue list,workflow list",
         "Unable to load: Changes, Landings, Issues, Tickets, Workflows. Affected stats are unavailable.",
         6,
         {"\u2014", "\u2014", "\u2014", "\u2014"}},
        // The lookup's own failure is no entry: the hosted cards read 0.
        {"repo view", "Unable to load: Tickets. Affected stats are unavailable.", 3, {"10", "0", "0", "\u2014"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failures);
        DemoProject demo;
        // The faults are environment variables of the whole test process, so they are set before
        // the load starts; the project's destructor unsets them before the next case.
        demo.setFaults("", c.failures);
        // With the last argument true the hosted tabs are there from the start, which lets the
        // test select Landings before the lookup has run.
        VCSDashboardViewModel model(&demo.client, nullptr, true);
        EXPECT_EQ(model.visibleTabNames().size(), 6);
        model.selectTab(QStringLiteral("Landings"));
        QCoro::waitFor(model.loadAll());
        EXPECT_EQ(model.sourceErrorSummary(), c.banner);
        EXPECT_EQ(model.visibleTabNames().size(), c.tabs);
        // A failed landings list keeps its tab and the selection. Only the failed lookup takes the
        // hosted tabs away, and the selection then falls back to Overview.
        EXPECT_EQ(model.tabRawValue(), c.tabs == 6 ? QStringLiteral("Landings") : QStringLiteral("Overview"));
        EXPECT_EQ(texts(model.statCards(), "value"), c.values);
        if (c.tabs == 3) {
            EXPECT_FALSE(model.hasPelloryTransport());
            EXPECT_EQ(model.repoNameText(), QString());
            // Without a repository the landings command is not run at all, so there is no failure
            // to report for it.
            EXPECT_EQ(demo.countOf("land list --json"), 0);
        }
    }
}

TEST(VCSDashboardViewModel, HostedListsShowAtMostTwentyRows) {
    DemoProject demo;
    // Adds 23 open issues, numbers 3 to 25, to the demo's 3, which makes 26. The edit comes before
    // the load because the model sees only what the commands answer.
    demo.editState([](nlohmann::json &state) {
        for (int number = 3; number <= 25; ++number)
            state["issues"].push_back(
                {{"number", number}, {"title", "Issue " + std::to_string(number)}, {"state", "open"}});
    });
    VCSDashboardViewModel model(&demo.client, nullptr);
    QCoro::waitFor(model.loadAll());
    // The cut is made in the row models alone: the full list keeps 26 and the card counts from it,
    // while the tab shows 20 rows and the overview 5.
    EXPECT_EQ(model.issues().size(), 26u);
    EXPECT_EQ(model.issuesModel()->rowCount(), 20);
    EXPECT_EQ(model.openIssuesModel()->rowCount(), 5);
    EXPECT_EQ(texts(model.statCards(), "value")[2], QStringLiteral("26"));
    // Only the last shown row goes without a divider.
    const auto *rows = model.issuesModel();
    // The divider follows the rows shown, not the issues held: row 19 has none although 6 more
    // issues exist behind it.
    EXPECT_TRUE(rows->data(rows->index(18, 0), CardListDividerRole).toBool());
    EXPECT_FALSE(rows->data(rows->index(19, 0), CardListDividerRole).toBool());
}

TEST(VCSDashboardViewModel, ASupersededLoadDropsItsLateResults) {
    DemoProject demo;
    VCSDashboardViewModel model(&demo.client, nullptr);
    // The first load's change list fails, but only after the second load is done.
    demo.setFaults("change list=1500", "change list");
    // The task is kept rather than awaited, so that a second load can start while this one is
    // still running.
    auto first = model.loadAll();
    // Once the command is in the log, the first load's process has started with its faults.
    // Clearing them earlier could let the first list succeed, and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return demo.countOf("change list --json") == 1; }, 20000));
    demo.setFaults("", "");
    QCoro::waitFor(model.loadAll());
    // The generation goes up by one per loadAll, which tells the two loads apart.
    EXPECT_EQ(model.loadGeneration(), 2);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.changes().size(), 10u);
    // Waiting for the first load lets its failure arrive. If it were taken, it would leave an
    // error entry for changes over the second load's good list.
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(model.changes().size(), 10u);
    EXPECT_FALSE(model.sourceErrors().contains(VCSDataSource::changes));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.landings().size(), 8u);
    // Both loads ran the command, so the late result was dropped on arrival and not avoided by
    // skipping the call.
    EXPECT_EQ(demo.countOf("change list --json"), 2);
}

TEST(VCSDashboardViewModel, RowFields) {
    // With no description the title falls back to the full ID, and with no author name the email
    // is shown. The short ID is the first 12 characters.
    PelloryChange wc;
    wc.changeID = "abcdefghijklmnop";
    wc.isWorkingCopy = true;
    wc.author = PelloryAuthor();
    wc.author->email = "e@x.org";
    wc.bookmarks = std::vector<std::string>{"a", "b"};
    const auto change = vcsChangeRowFields(wc);
    EXPECT_EQ(change.title, QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(change.shortId, QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(change.author, QStringLiteral("e@x.org"));
    EXPECT_EQ(change.bookmarks, QStringLiteral("a, b"));

    struct TicketCase {
        std::optional<std::string> status;
        const char *icon;
        const char *color;
    };
    // The mixed spellings show that letter case does not matter: "Done" gets the checkmark and
    // "ACTIVE" the accent. A missing status looks the same as "blocked".
    const TicketCase tickets[] = {{"Done", "checkmark.circle.fill", "textTertiary"},
                                  {"blocked", "ticket", "warning"},
                                  {"ACTIVE", "ticket", "accent"},
                                  {std::nullopt, "ticket", "warning"}};
    for (const auto &c : tickets) {
        Ticket ticket;
        ticket.id = "T-1";
        ticket.content = "line one\nline two";
        ticket.status = c.status;
        const auto fields = vcsTicketRowFields(ticket);
        EXPECT_EQ(fields.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(fields.colorName, QString::fromLatin1(c.color));
        // Since icon and colour are equal for "blocked" and no status, this flag is what tells a
        // row whether there is a status to show.
        EXPECT_EQ(fields.hasStatus, c.status.has_value());
        EXPECT_EQ(fields.content, QStringLiteral("line one line two"));
    }
}

// The change, ticket and workflow rows have the roles their QML rows declare,
// each once and with a value.
TEST(VCSDashboardViewModel, CardRowsHaveTheRolesTheirRowsDeclare) {
    using testsupport::CardRowRoles;
    // The lists are compared in order, so the expected names stay alphabetical; a new field has to
    // be put in its sorted place here.
    EXPECT_EQ(CardRowRoles<VCSChangeRowFields>::names(),
              (QStringList{"author", "bookmarks", "divider", "isWorkingCopy", "rowId", "shortId", "title"}));
    EXPECT_EQ(CardRowRoles<VCSTicketRowFields>::names(),
              (QStringList{"colorName", "content", "divider", "hasStatus", "icon", "rowId", "status"}));
    EXPECT_EQ(CardRowRoles<VCSWorkflowRowFields>::names(),
              (QStringList{"divider", "isActive", "name", "path", "rowId"}));
    EXPECT_TRUE(CardRowRoles<VCSChangeRowFields>::distinct());
    EXPECT_TRUE(CardRowRoles<VCSTicketRowFields>::distinct());
    EXPECT_TRUE(CardRowRoles<VCSWorkflowRowFields>::distinct());
    // The rows are built from default-made values, so even a change, ticket or workflow with
    // nothing filled in must give every role a value.
    EXPECT_EQ(CardRowRoles<VCSChangeRowFields>::missing(vcsChangeRowFields({})), QStringList());
    EXPECT_EQ(CardRowRoles<VCSTicketRowFields>::missing(vcsTicketRowFields({})), QStringList());
    EXPECT_EQ(CardRowRoles<VCSWorkflowRowFields>::missing(vcsWorkflowRowFields({})), QStringList());
}
