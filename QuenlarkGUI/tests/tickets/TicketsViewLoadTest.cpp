// The tickets screen loaded offscreen over a scripted engine: its named items
// exist and show the loaded tickets, Up and Down walk the list, Return moves
// into the editor, the unsaved-changes and delete dialogs answer from their
// buttons, a failed load shows the engine's text in the banner, and the
// Neovim notice shows each of its texts; the screen's files warn of nothing.

#include "tickets/TicketsViewModel.h"

#include "TicketsTestSupport.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace Quenlark;
using namespace ticketstest;
using nlohmann::json;

namespace {

// QML warnings of the screen's files while a test runs.
QStringList qmlWarnings;

// Each test scripts the engine's replies, calls load() to build the model and the screen, then
// clicks and types on items found by name and compares what they show with the model. This handler
// gathers messages above info level that name the screen's files, in their text or in their source
// file, which may be null. The fixture installs it while it is being constructed, and TearDown
// fails the test if anything was gathered. The list is shared by the tests, so TearDown also
// empties it. The Neovim lookup is a callback that a test can hold back, which makes the state
// before its answer visible.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains(QLatin1String("qrc:/qt/qml/Quenlark/Tickets/")) ||
         QString::fromUtf8(context.file ? context.file : "").contains(QLatin1String("Quenlark/Tickets/"))))
        qmlWarnings << message;
}

struct TicketsScreenView : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<TicketEngine> engine = std::make_shared<TicketEngine>();
    QuenlarkClient client{folder.path().toStdString(), engine};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    // Atomic because the lookup polls it away from the test's thread: the last test keeps the
    // lookup waiting while load() still finishes.
    std::atomic<bool> lookupReleased{true};
    // Only handed to the model as the lookup's answer; without terminal services no Neovim is
    // started from it.
    std::optional<QString> neovim = QStringLiteral("/usr/bin/nvim");
    std::unique_ptr<TicketsViewModel> model;
    std::unique_ptr<testsupport::QuickScreen> screen;
    // Set by load() and owned by the screen.
    QQuickItem *root = nullptr;

    // Runs during construction, so warnings from the first load are caught, and keeps the earlier
    // handler for TearDown to put back.
    QtMessageHandler previousHandler = qInstallMessageHandler(collectQmlWarnings);

    void TearDown() override {
        // A lookup that is still waiting would loop forever, so it is released before the model is
        // destroyed.
        lookupReleased = true;
        engine->scripted->releaseAll();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
        qmlWarnings.clear();
    }

    // Replies must be scripted before this call, because it returns only once the first list
    // request has been answered or has failed.
    void load() {
        // Empty terminal services: the screen can show its Neovim state without a real terminal.
        model = std::make_unique<TicketsViewModel>(&client, &settings, TerminalServices{}, [this] {
            while (!lookupReleased)
                QThread::msleep(5);
            return neovim;
        });
        screen = std::make_unique<testsupport::QuickScreen>(
            model.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Tickets/TicketsView.qml")));
        ASSERT_TRUE(screen->ready()) << screen->errors().toStdString();
        root = screen->root;
        // Waits for the list only, not for the Neovim lookup, which may still be held back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, 5000));
    }
    QQuickItem *item(const QString &name) const { return screen->item(name); }
    bool shows(const QString &name) const { return screen->shows(name); }
    bool waitShows(const QString &name) const { return screen->waitShows(name); }
    // A missing item gives an empty string, so a wrong name fails the comparison instead of
    // crashing the test.
    QString textOf(const QString &name) const {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(const QString &name) { screen->click(name); }
    void key(Qt::Key key) { screen->key(key); }
};

TEST_F(TicketsScreenView, ShowsTheTicketsAndWalksThemWithTheKeys) {
    engine->scripted->answer("listTickets", ticketsReply({ticketJson("0001-a.md", "# A\n\nFirst ticket."),
                                                          ticketJson("0002-b.md", "# B\n\nSecond ticket.")}));
    load();
    for (const char *name :
         {"tickets.root", "tickets.search", "tickets.createButton", "tickets.refreshButton", "tickets.row.0001-a.md",
          "tickets.row.0002-b.md", "tickets.detail.editor", "tickets.detail.delete", "tickets.detail.title"})
        EXPECT_TRUE(waitShows(QString::fromLatin1(name))) << name;
    // With tickets loaded and nothing edited, the error, empty, create, save and Neovim parts must
    // all stay hidden.
    for (const char *name : {"tickets.error", "tickets.empty", "tickets.detail.placeholder", "tickets.create.form",
                             "tickets.detail.save", "tickets.detail.nvimFallback", "tickets.detail.nvimTerminal"})
        EXPECT_FALSE(shows(QString::fromLatin1(name))) << name;
    // Nothing was clicked, so the first ticket is selected by the load itself.
    EXPECT_EQ(textOf(QStringLiteral("tickets.detail.editor.text")), "# A\n\nFirst ticket.");

    key(Qt::Key_Down);
    EXPECT_EQ(model->selectedIdText(), "0002-b.md");
    // The model's selection changes with the key press, while the editor's text may follow later,
    // hence the wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return textOf(QStringLiteral("tickets.detail.editor.text")) == "# B\n\nSecond ticket."; }, 5000));
    key(Qt::Key_Up);
    EXPECT_EQ(model->selectedIdText(), "0001-a.md");
    // Return opens the ticket with the keyboard on its header: a key typed
    // next edits nothing; the editor takes the keyboard when clicked.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("tickets.detail.delete"))->hasActiveFocus(); }, 5000));
    QQuickItem *editor = item(QStringLiteral("tickets.detail.editor.text"));
    // Sent to the window, so it reaches whichever item has the keyboard; here that is the header's
    // delete button, and the text stays as it is.
    QTest::keyClick(&screen->view, Qt::Key_X);
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(editor->hasActiveFocus());
    click(QStringLiteral("tickets.detail.editor.text"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasActiveFocus(); }, 5000));
    QTest::keyClick(&screen->view, Qt::Key_X);
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(waitShows(QStringLiteral("tickets.detail.save")));
    EXPECT_TRUE(waitShows(QStringLiteral("tickets.detail.modified")));

    // A switch with unsaved text asks first; Cancel keeps it.
    click(QStringLiteral("tickets.row.0002-b.md"));
    ASSERT_TRUE(waitShows(QStringLiteral("tickets.unsavedAlert")));
    click(QStringLiteral("tickets.unsavedAlert.cancel"));
    EXPECT_FALSE(shows(QStringLiteral("tickets.unsavedAlert")));
    // The refused switch must leave both the selection and the unsaved text untouched.
    EXPECT_EQ(model->selectedIdText(), "0001-a.md");
    EXPECT_TRUE(model->isDirty());
    click(QStringLiteral("tickets.row.0002-b.md"));
    ASSERT_TRUE(waitShows(QStringLiteral("tickets.unsavedAlert")));
    // Discard drops the edit and carries out the switch that was waiting for the answer.
    click(QStringLiteral("tickets.unsavedAlert.discard"));
    EXPECT_EQ(model->selectedIdText(), "0002-b.md");

    // Delete asks; Cancel sends nothing.
    click(QStringLiteral("tickets.detail.delete"));
    ASSERT_TRUE(waitShows(QStringLiteral("tickets.deleteAlert")));
    click(QStringLiteral("tickets.deleteAlert.cancel"));
    EXPECT_FALSE(shows(QStringLiteral("tickets.deleteAlert")));
    EXPECT_EQ(engine->scripted->count("deleteTicket"), 0);

    click(QStringLiteral("tickets.createButton"));
    EXPECT_TRUE(waitShows(QStringLiteral("tickets.create.form")));
    EXPECT_TRUE(waitShows(QStringLiteral("tickets.create.id")));
    // A newly opened form has nothing typed into it, so it cannot be submitted yet.
    EXPECT_FALSE(item(QStringLiteral("tickets.create.submit"))->isEnabled());
}

TEST_F(TicketsScreenView, WithoutTheRuntimeTheBannerShowsTheEngineText) {
    load(); // nothing scripted: every ticket method is unavailable
    ASSERT_TRUE(waitShows(QStringLiteral("tickets.error")));
    EXPECT_EQ(textOf(QStringLiteral("tickets.error.message")),
              "Local method listTickets is unavailable without the Quenlark runtime");
    // The failed load leaves no tickets, so the empty list and the detail placeholder show along
    // with the banner.
    EXPECT_TRUE(shows(QStringLiteral("tickets.empty")));
    EXPECT_TRUE(shows(QStringLiteral("tickets.detail.placeholder")));
    click(QStringLiteral("tickets.error.dismiss"));
    EXPECT_FALSE(shows(QStringLiteral("tickets.error")));
}

TEST_F(TicketsScreenView, TheNeovimNoticeShowsWhyNeovimIsNotUsed) {
    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    const QString notice = QStringLiteral("tickets.detail.nvimFallback.message");
    // The second id leads out of the tickets folder. TicketEngine answers the file path with the
    // real rule, so this ticket gets no usable local file, which the last notice depends on.
    engine->scripted->answer("listTickets",
                             ticketsReply({ticketJson("0001-a.md", "A"), ticketJson("../outside", "B")}));
    lookupReleased = false; // the lookup has not answered yet
    load();
    ASSERT_TRUE(waitShows(notice));
    // A lookup still under way shows the same text as a Neovim that was not found.
    EXPECT_EQ(textOf(notice), "Neovim is not available. Open Settings to refresh detection.");
    lookupReleased = true;

    // Found: the terminal (a placeholder here) replaces the editor.
    ASSERT_TRUE(waitShows(QStringLiteral("tickets.detail.nvimTerminal")));
    EXPECT_FALSE(shows(QStringLiteral("tickets.detail.editor")));
    EXPECT_TRUE(shows(QStringLiteral("tickets.detail.nvimBadge")));
    EXPECT_TRUE(shows(QStringLiteral("tickets.detail.nvimReload")));

    // An unsaved edit outranks the found Neovim: the editor comes back so that the text is not
    // lost.
    model->setDetailContent(QStringLiteral("A edited"));
    ASSERT_TRUE(waitShows(notice));
    EXPECT_EQ(textOf(notice), "Save or discard unsaved changes before opening this ticket in Neovim.");
    EXPECT_TRUE(shows(QStringLiteral("tickets.detail.editor")));

    // With unsaved text the selection only becomes pending; discardAndSelectPending then carries
    // it out without the dialog.
    model->requestSelection(QStringLiteral("../outside"));
    model->discardAndSelectPending();
    // The notice changes only after the new ticket's file path has been looked up, so its text is
    // polled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return textOf(notice) == "Neovim mode requires this ticket to be backed by a local .quenlark/tickets file.";
        },
        5000));
    EXPECT_TRUE(shows(notice));

    // Outside Neovim mode the ticket needs no local file, so the notice goes away although the
    // same ticket stays selected.
    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows(QStringLiteral("tickets.detail.nvimFallback")); }, 5000));
}

} // namespace
