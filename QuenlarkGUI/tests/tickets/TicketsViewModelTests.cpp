// The tickets screen over a scripted engine: the first load and its
// selection, the unsaved-changes guard, saves with and without content in
// the reply and while switching, deleting a dirty ticket, creating, the
// search race, failed loads, hover prefetch and late content replies, and
// the Neovim sessions (prefetch never evicting the selected ticket, vim mode
// switched off and on through the settings).

#include "tickets/TicketsViewModel.h"

#include "TicketsTestSupport.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using namespace ticketstest;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

struct Screen : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<TicketEngine> engine = std::make_shared<TicketEngine>();
    ScriptedDispatcher &scripted = *engine->scripted;
    QuenlarkClient client{folder.path().toStdString(), engine};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    std::optional<QString> neovim = QStringLiteral("/usr/bin/nvim");
    TicketsViewModel model{&client, &settings, {}, [this] { return neovim; }};
    QAbstractItemModelTester tester{model.rowsModel()};

    void TearDown() override { scripted.releaseAll(); }

    void list(const std::vector<json> &tickets) { scripted.answer("listTickets", ticketsReply(tickets)); }
    void appear() {
        model.appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
    void reload() {
        const int before = scripted.count("listTickets") + scripted.count("searchTickets");
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return scripted.count("listTickets") + scripted.count("searchTickets") > before && !model.isLoading();
            },
            5000));
    }
    std::string selected() const { return model.selectedId().value_or("<none>"); }
    std::string editor() const { return model.detailContent().toStdString(); }
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto &t : model.tickets())
            ids.push_back(t.id);
        return ids;
    }
};

using Ids = std::vector<std::string>;

TEST_F(Screen, FirstLoadSelectsTheFirstTicketAndShowsItsText) {
    EXPECT_TRUE(model.isLoading()) << "the list shows neither rows nor the empty state before the first load";
    EXPECT_FALSE(model.showEmptyState());
    list({ticketJson("a", "## Summary\n\nAlpha"), ticketJson("b", "Beta")});
    appear();
    EXPECT_EQ(listed(), (Ids{"a", "b"}));
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(editor(), "## Summary\n\nAlpha");
    EXPECT_FALSE(model.isDirty());
    const auto role = [&](int row, TicketListRow::Role r) {
        return model.rowsModel()->data(model.rowsModel()->index(row, 0), r);
    };
    EXPECT_EQ(role(0, TicketListRow::TicketIdRole).toString(), "a");
    EXPECT_EQ(role(0, TicketListRow::PreviewRole).toString(), "Alpha");
    EXPECT_TRUE(role(0, TicketListRow::SelectedRole).toBool());
    EXPECT_FALSE(role(1, TicketListRow::SelectedRole).toBool());
}

TEST_F(Screen, AnEmptyListShowsTheEmptyStateAndNoSelection) {
    list({});
    appear();
    EXPECT_TRUE(model.showEmptyState());
    EXPECT_FALSE(model.hasSelectedTicket());
}

TEST_F(Screen, UnsavedGuardCancelKeepsTheTextDiscardSwitches) {
    list({ticketJson("a", "A"), ticketJson("b", "B")});
    appear();
    model.requestSelection(QStringLiteral("a"));
    EXPECT_FALSE(model.showUnsavedAlert()) << "clicking the selected row does nothing";
    model.setDetailContent(QStringLiteral("A edited"));
    model.requestSelection(QStringLiteral("b"));
    EXPECT_TRUE(model.showUnsavedAlert());
    EXPECT_EQ(selected(), "a");
    model.cancelPendingSelection();
    EXPECT_FALSE(model.showUnsavedAlert());
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(editor(), "A edited");
    EXPECT_FALSE(model.pendingSelectionId());

    model.requestSelection(QStringLiteral("b"));
    model.discardAndSelectPending();
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(editor(), "B");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(Screen, SaveCleansTheEditorWithOrWithoutContentInTheReply) {
    for (const bool replyHasContent : {true, false}) {
        SCOPED_TRACE(replyHasContent ? "with content" : "without content");
        list({ticketJson("a", "A")});
        appear();
        model.setDetailContent(QStringLiteral("saved text"));
        scripted.answer(
            "updateTicket",
            ticketJson("a", replyHasContent ? std::optional<std::string>("saved text") : std::nullopt).dump());
        model.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSaving(); }, 5000));
        EXPECT_EQ(scripted.argumentsOf("updateTicket").back(), (json{{"ticketId", "a"}, {"content", "saved text"}}));
        EXPECT_FALSE(model.isDirty());
        EXPECT_EQ(model.tickets()[0].content, "saved text");
        EXPECT_EQ(model.contentCache().find("a")->content, "saved text");
        EXPECT_FALSE(model.hasError());
    }
}

TEST_F(Screen, ASaveThatEndsAfterASwitchChangesNothingAndShowsNoFailure) {
    list({ticketJson("a", "A"), ticketJson("b", "B")});
    appear();
    model.setDetailContent(QStringLiteral("A edited"));
    scripted.script("updateTicket", {"disk full", false, 1});
    model.save();
    EXPECT_TRUE(model.isSaving());
    model.requestSelection(QStringLiteral("b"));
    model.discardAndSelectPending();
    scripted.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSaving(); }, 5000));
    EXPECT_FALSE(model.hasError());
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(editor(), "B");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(Screen, AFailedSaveOfTheSelectedTicketKeepsItDirtyWithTheBanner) {
    list({ticketJson("a", "A")});
    appear();
    model.setDetailContent(QStringLiteral("A edited"));
    scripted.fail("updateTicket", "ticket not found: a");
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSaving(); }, 5000));
    EXPECT_EQ(model.errorText(), "ticket not found: a");
    EXPECT_TRUE(model.isDirty());
}

TEST_F(Screen, DeletingADirtyTicketKeepsTheTextAndTheStaleSelection) {
    list({ticketJson("a", "A"), ticketJson("b", "B")});
    appear();
    model.setDetailContent(QStringLiteral("A edited"));
    model.requestDelete();
    EXPECT_TRUE(model.showDeleteAlert());
    scripted.answer("deleteTicket", R"({"ok": true})");
    list({ticketJson("b", "B")});
    model.confirmDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isDeleting() && !model.isLoading(); }, 5000));
    EXPECT_EQ(scripted.argumentsOf("deleteTicket").back(), (json{{"ticketId", "a"}}));
    EXPECT_EQ(listed(), (Ids{"b"}));
    EXPECT_EQ(selected(), "a");
    EXPECT_FALSE(model.hasSelectedTicket()) << "the detail pane shows \"Select a ticket\"";
    EXPECT_EQ(editor(), "A edited");
    EXPECT_FALSE(model.contentCache().find("a"));
}

TEST_F(Screen, CreateSendsTheTrimmedIdWithoutEmptyContentAndSelectsTheNewTicket) {
    list({ticketJson("a", "A")});
    appear();
    model.setDetailContent(QStringLiteral("unsaved"));
    model.setShowCreateForm(true);
    model.setNewTicketId(QStringLiteral("   "));
    EXPECT_FALSE(model.canCreate());
    model.setNewTicketId(QStringLiteral("  feat-x \n"));
    EXPECT_TRUE(model.canCreate());
    scripted.answer("createTicket", ticketJson("feat-x", "").dump());
    list({ticketJson("a", "A"), ticketJson("feat-x", "")});
    model.submitCreate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isCreating(); }, 5000));
    EXPECT_EQ(scripted.argumentsOf("createTicket").back(), (json{{"ticketId", "feat-x"}, {"content", nullptr}}));
    EXPECT_FALSE(model.showCreateForm());
    EXPECT_EQ(model.newTicketId(), "");
    EXPECT_EQ(selected(), "feat-x");
    EXPECT_EQ(editor(), "");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(Screen, AFailedCreateKeepsTheFormWithItsInput) {
    list({});
    appear();
    model.setShowCreateForm(true);
    model.setNewTicketId(QStringLiteral("../x"));
    model.setNewTicketContent(QStringLiteral("body"));
    scripted.fail("createTicket", "invalid ticket id \"../x\": it contains \"/\"");
    model.submitCreate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isCreating(); }, 5000));
    EXPECT_EQ(model.errorText(), "invalid ticket id \"../x\": it contains \"/\"");
    EXPECT_TRUE(model.showCreateForm());
    EXPECT_EQ(model.newTicketContent(), "body");
}

TEST_F(Screen, OnlyTheNewestSearchAppliesItsResultAndEndsLoading) {
    list({ticketJson("a", "A"), ticketJson("ab", "AB")});
    appear();
    // The two searches run side by side, so each reply is kept for its own query.
    scripted.script("searchTickets",
                    {ticketsReply({ticketJson("a", "A"), ticketJson("ab", "AB")}), true, 1, json{{"query", "a"}}});
    scripted.script("searchTickets", {ticketsReply({ticketJson("ab", "AB")}), true, 0, json{{"query", "ab"}}});
    model.setSearchText(QStringLiteral("a"));
    model.setSearchText(QStringLiteral("ab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("searchTickets") == 2 && !model.isLoading(); }, 5000));
    EXPECT_EQ(listed(), (Ids{"ab"}));
    scripted.release(1);
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("searchTickets") == 2; }, 5000));
    model.setSearchText(QStringLiteral(" ab  ")); // the same trimmed text starts nothing
    const int calls = scripted.count("searchTickets") + scripted.count("listTickets");
    // A newer load settles last; the stale reply never replaces its list.
    reload();
    EXPECT_EQ(scripted.count("searchTickets") + scripted.count("listTickets"), calls + 1);
    EXPECT_EQ(listed(), (Ids{"ab"}));
    EXPECT_EQ(scripted.argumentsOf("searchTickets").back(), (json{{"query", "ab"}}));

    model.setSearchText(QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_EQ(scripted.methods().back(), "listTickets") << "white space alone lists everything";
}

TEST_F(Screen, AFailedLoadKeepsTheListTheSelectionAndTheEditor) {
    list({ticketJson("a", "A"), ticketJson("b", "B")});
    appear();
    model.setDetailContent(QStringLiteral("A edited"));
    scripted.fail("listTickets", "Local method listTickets is unavailable without the Quenlark runtime");
    reload();
    EXPECT_EQ(model.errorText(), "Local method listTickets is unavailable without the Quenlark runtime");
    EXPECT_EQ(listed(), (Ids{"a", "b"}));
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(editor(), "A edited");
    model.dismissError();
    EXPECT_FALSE(model.hasError());
}

TEST_F(Screen, HoverLoadsContentOnlyAfter120Ms) {
    list({ticketJson("a", "A"), ticketJson("b", std::nullopt), ticketJson("c", std::nullopt)});
    appear();
    scripted.answer("getTicket", ticketJson("b", "## Description\nBee").dump());

    model.hoverEntered(QStringLiteral("c"));
    EXPECT_EQ(model.pendingContentLoads(), (Ids{"c"}));
    model.hoverExited(QStringLiteral("c"));
    EXPECT_TRUE(model.pendingContentLoads().empty()) << "a short hover is cancelled before anything is fetched";

    model.hoverEntered(QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.contentCache().find("b") != nullptr; }, 5000));
    EXPECT_EQ(scripted.argumentsOf("getTicket"), (std::vector<json>{{{"ticketId", "b"}}}));
    EXPECT_EQ(model.tickets()[1].content, "## Description\nBee");
    EXPECT_EQ(model.previewFor(model.tickets()[1]), "Bee");
    EXPECT_EQ(selected(), "a") << "a hover selects nothing";

    // A listed ticket without content is listed as its cached copy.
    list({ticketJson("a", "A"), ticketJson("b", std::nullopt)});
    reload();
    EXPECT_EQ(model.tickets()[1].content, "## Description\nBee");

    // Leaving the selected row cancels nothing.
    model.hoverEntered(QStringLiteral("a"));
    model.hoverExited(QStringLiteral("a"));
    EXPECT_EQ(model.pendingContentLoads(), (Ids{"a"}));
}

TEST_F(Screen, LateContentRepliesAreDropped) {
    list({ticketJson("a", std::nullopt), ticketJson("b", std::nullopt)});
    scripted.script("getTicket", {ticketJson("a", "full A").dump(), true, 1});
    appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("getTicket") == 1; }, 5000));
    model.setDetailContent(QStringLiteral("typed"));
    scripted.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.contentCache().find("a") != nullptr; }, 5000));
    EXPECT_EQ(editor(), "typed") << "a reply reaches the editor only while it is clean";

    // A reply for a ticket that is neither selected nor listed any more.
    scripted.script("getTicket", {ticketJson("b", "full B").dump(), true, 2});
    model.hoverEntered(QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("getTicket") == 2; }, 5000));
    list({ticketJson("a", "full A")});
    reload();
    scripted.release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.pendingContentLoads().empty(); }, 5000));
    EXPECT_FALSE(model.contentCache().find("b"));
}

struct VimScreen : Screen {
    std::vector<json> six() {
        std::vector<json> tickets;
        for (int i = 1; i <= 8; ++i)
            tickets.push_back(ticketJson("t" + std::to_string(i), "text"));
        return tickets;
    }
    void SetUp() override { settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true); }
    void appearWithPath() {
        appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.neovimPath().has_value(); }, 5000));
    }
};

TEST_F(VimScreen, SessionsFollowSelectionHoverAndTheSetting) {
    list(six());
    appearWithPath();
    model.requestSelection(QStringLiteral("t2"));
    model.requestSelection(QStringLiteral("t1"));
    ASSERT_TRUE(model.activeNeovimSession());
    const auto session = *model.activeNeovimSession();
    const std::string file = (folder.path() + QStringLiteral("/.quenlark/tickets/t1")).toStdString();
    EXPECT_EQ(session.command, "'/usr/bin/nvim' '" + file + "'");
    EXPECT_EQ(session.workingDirectory, (folder.path() + QStringLiteral("/.quenlark/tickets")).toStdString());
    EXPECT_EQ(session.sessionId, ticketNeovimSessionId("t1", session.command, session.workingDirectory));

    // Hovering six more tickets never evicts the selected one's session.
    for (int i = 3; i <= 8; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        model.hoverEntered(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.sessionCache().find(id.toStdString()); }, 5000));
    }
    EXPECT_EQ(model.sessionCache().sessionsByTicketId.size(), 6u);
    EXPECT_TRUE(model.sessionCache().find("t1"));
    EXPECT_FALSE(model.sessionCache().find("t2"));

    // Dirty: no session, the notice instead.
    model.setDetailContent(QStringLiteral("edit"));
    EXPECT_FALSE(model.activeNeovimSession());
    EXPECT_EQ(model.neovimFallbackMessageText(),
              "Save or discard unsaved changes before opening this ticket in Neovim.");
    model.setDetailContent(QStringLiteral("text"));

    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.sessionCache().sessionsByTicketId.empty(); }, 5000));
    EXPECT_FALSE(model.activeNeovimSession());
    EXPECT_EQ(model.neovimFallbackMessageText(), "");

    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.activeNeovimSession().has_value(); }, 5000));
    EXPECT_EQ(model.activeNeovimSession()->sessionId, session.sessionId);
}

TEST_F(VimScreen, WithoutNeovimTheSettingIsSwitchedOff) {
    neovim.reset();
    list(six());
    appear();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !settings.boolValue(QString::fromLatin1(SettingsKey::vimModeEnabled)); }, 5000));
    EXPECT_FALSE(model.activeNeovimSession());
}

TEST_F(VimScreen, ATicketOutsideTheTicketsFolderGetsNoSession) {
    list({ticketJson("../escape", "text")});
    appearWithPath();
    EXPECT_EQ(selected(), "../escape");
    EXPECT_FALSE(model.activeNeovimSession());
    EXPECT_EQ(model.neovimFallbackMessageText(),
              "Neovim mode requires this ticket to be backed by a local .quenlark/tickets file.");
}

} // namespace
