// The tickets screen in Neovim mode against the `quenlark` stand-in as the
// engine runtime, on a copy of the demo project, with the real `nvim` in real
// terminals: a hovered ticket's Neovim is running before the click and shows
// the ticket at once; writing and quitting Neovim reloads the list and the
// new text is read back from the file; a session evicted with an unsaved
// edit, and the shown one when Neovim mode is switched off, leave a swap file
// that `nvim -r` lists.

#include "tickets/TicketsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/LoginShellEnvironment.h"
#include "support/TestServices.h"
#include "terminal/NeovimSession.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Quenlark;
namespace fs = std::filesystem;

namespace {

// Drives the screen's model by hover and selection, then judges the result by what the terminals
// show and what lies on disk. The fixture builds a project copy, the services, the client, the
// model and the window in that order, and its helpers go from a ticket id through the session
// cache to the terminal registered under that session id. Neovim works in its own process, so
// steps are polled; this limit of 30 seconds matters only when a condition never comes true. The
// last test leaves out the model and calls the terminal functions directly with a shell script.
constexpr int waitMs = 30000;

// Gives an empty string when the file cannot be opened, so a polling caller simply tries again.
std::string readFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are destroyed in reverse order, so the temporary folder outlives the objects that work
// in it, and the client and services outlive the model that holds pointers to them.
struct NeovimTickets : ::testing::Test {
    QTemporaryDir home;
    fs::path project;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<QuenlarkClient> client;
    std::unique_ptr<TicketsViewModel> model;
    std::unique_ptr<QQuickView> view;

    void SetUp() override {
        // The skip leaves SetUp here with every pointer still null, which is why TearDown tests
        // services before using it.
        if (!findNeovim(processEnvironment()))
            GTEST_SKIP() << "nvim is not installed";
        // Neovim's configuration, data and swap files stay in the test's folder.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
        project = fs::path(home.filePath(QStringLiteral("project")).toStdString());
        // The tests write into tickets, so they work on a copy and leave the demo project as it
        // was.
        fs::copy(QUENLARK_DEMO_DIR, project, fs::copy_options::recursive);
        // Removing a file that does not exist is no error, so this works whether or not the copy
        // brought a database along.
        fs::remove(project / ".quenlark/quenlark-standin.db");
        // The eviction test opens eight different tickets, more than the six sessions the cache
        // holds, and needs these three to get there.
        for (const char *extra : {"0006-a.md", "0007-b.md", "0008-c.md"})
            std::ofstream(project / ".quenlark/tickets" / extra) << "# " << extra << "\n";

        services = std::make_unique<TestServices>(TerminalHost::StartMode::start);
        // Set before the model is built, so that the model starts in Neovim mode.
        services->settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
        client = std::make_unique<QuenlarkClient>(project.string(),
                                                  std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
        model = std::make_unique<TicketsViewModel>(&*client, &services->settings(), services->terminal(), [] {
            auto path = findNeovim(processEnvironment());
            return path ? std::optional(QString::fromStdString(*path)) : std::nullopt;
        });
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties are applied while the root item is created, so they must be set
        // before setSource.
        view->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1100, 700);
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Tickets/TicketsView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        // A session becomes active without any click, so each test starts with one ticket already
        // open in Neovim.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->activeNeovimSession().has_value(); }, waitMs));
    }
    void TearDown() override {
        // The window goes first because its items use the model, then the model, and only then the
        // terminal host that both work with.
        view.reset();
        model.reset();
        if (services)
            services->terminalSet().host().shutdown();
    }

    // Null when the ticket has no cached session or the registry has no terminal for it. The
    // lookup is fresh on each call, so after a restart it finds the new terminal.
    TerminalSurfaceView *surface(const std::string &ticketId) {
        const auto *session = model->sessionCache().find(ticketId);
        return session ? services->terminalSet().registry().view(QString::fromStdString(session->sessionId)) : nullptr;
    }
    bool screenShows(const std::string &ticketId, const QString &text) {
        // This local view is the terminal and hides the fixture's window of the same name.
        TerminalSurfaceView *view = surface(ticketId);
        return view && view->screenText().contains(text);
    }
    // An empty string means that the ticket has no session.
    std::string sessionIdOf(const std::string &ticketId) {
        const auto *session = model->sessionCache().find(ticketId);
        return session ? session->sessionId : std::string();
    }
};

TEST_F(NeovimTickets, PrewarmedSessionShowsAtOnceAndWriteQuitReloads) {
    const std::string docs = "0002-demo-docs.md";
    model->hoverEntered(QString::fromStdString(docs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(docs, QStringLiteral("Document the demo")); }, waitMs))
        << "Neovim runs for the hovered ticket before the click";
    // Kept to prove by pointer comparison that the click reuses this terminal instead of starting
    // another.
    TerminalSurfaceView *prewarmed = surface(docs);

    model->requestSelection(QString::fromStdString(docs));
    ASSERT_TRUE(model->activeNeovimSession());
    EXPECT_EQ(model->activeNeovimSession()->ticketId, docs);
    // The prewarmed terminal gets a parent item only once the screen places it in its scene.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prewarmed->parentItem() != nullptr; }, waitMs));
    EXPECT_EQ(surface(docs), prewarmed) << "the click shows the running Neovim";
    EXPECT_TRUE(prewarmed->screenText().contains(QStringLiteral("Document the demo")));

    // The keys enter insert mode, type "hello " at the start of the text, leave with Escape, then
    // write and quit.
    prewarmed->sendText(QStringLiteral("ihello \x1b:wq\r"));
    const fs::path file = project / ".quenlark/tickets" / docs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(file).starts_with("hello # Document the demo"); }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->detailContent().toStdString() == readFile(file) && !model->isLoading(); }, waitMs))
        << "the list reloads and the editor holds the file's new text";
    // Looks the terminal up again through the cache, since the Neovim behind prewarmed has quit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(docs, QStringLiteral("hello # Document")); }, waitMs))
        << "a new Neovim shows the saved ticket";
}

TEST_F(NeovimTickets, AnEvictedSessionWithAnUnsavedEditLeavesASwapFile) {
    const std::string flaky = "0003-flaky-tmux-tests.md";
    model->requestSelection(QString::fromStdString(flaky));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(flaky, QStringLiteral("tmux tests time out")); }, waitMs));
    // O opens a line above the cursor in insert mode and Escape ends it; nothing is written to the
    // ticket file.
    surface(flaky)->sendText(QStringLiteral("Ounsaved-edit\x1b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(flaky, QStringLiteral("unsaved-edit")); }, waitMs));

    const std::string reminders = "0004-approval-reminders.md";
    model->requestSelection(QString::fromStdString(reminders));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(reminders, QStringLiteral("Remind reviewers")); }, waitMs));
    surface(reminders)->sendText(QStringLiteral("Oshown-edit\x1b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShows(reminders, QStringLiteral("shown-edit")); }, waitMs));
    // Hovering leaves the reminders ticket selected, and waiting for each session fixes the order
    // in which they enter the cache. The flaky and reminders tickets plus the first four here make
    // six, so 0007-b.md is the one that pushes out the flaky ticket.
    for (const char *id : {"0001-review-gate.md", "0002-demo-docs.md", "0005-sql-browser-limits.md", "0006-a.md",
                           "0007-b.md", "0008-c.md"}) {
        model->hoverEntered(QString::fromLatin1(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sessionIdOf(id).empty(); }, waitMs)) << id;
    }
    EXPECT_TRUE(sessionIdOf(flaky).empty()) << "the seventh session evicts the least recent one";
    // Going by order of opening alone, 0008-c.md would push this session out next; the shown
    // session has to stay.
    EXPECT_TRUE(model->sessionCache().find("0004-approval-reminders.md"));

    const fs::path swapDirectory = fs::path(home.filePath(QStringLiteral("XDG_DATA_HOME")).toStdString());
    auto listed = [&] {
        const auto result = runProcessSync(*findNeovim(processEnvironment()), {"--headless", "-r"}, [&] {
            auto environment = processEnvironment();
            // Names the test's data folder outright, so that this Neovim lists the swap files the
            // sessions left there.
            environment["XDG_DATA_HOME"] = swapDirectory.string();
            return environment;
        }());
        // Both streams are joined, so the listing is found whichever one Neovim prints it on.
        return result.stdoutText + result.stderrText;
    };
    // The swap file of a ticket, as `nvim -r` lists it: modified, and its
    // Neovim no longer running (it ended by itself and kept the file).
    auto preserved = [&](const std::string &ticket) {
        const std::string listing = listed();
        const auto at = listing.find(ticket + ".swp");
        if (at == std::string::npos)
            return false;
        const auto pid = listing.find("process ID:", at);
        // The entry runs from the file name to the end of its process ID line, because Neovim puts
        // the RUNNING mark on that line.
        const std::string entry = listing.substr(at, listing.find('\n', pid) - at);
        return entry.find("modified: YES") != std::string::npos && entry.find("RUNNING") == std::string::npos;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return preserved(flaky); }, waitMs)) << listed();
    // Neovim wrote the edit itself into the swap file before it ended.
    auto swapHolds = [&](const std::string &ticket, const std::string &text) {
        // Compares only the end of the name, since Neovim can put the ticket's folder path in
        // front of it.
        for (const auto &entry : fs::recursive_directory_iterator(swapDirectory))
            if (entry.path().filename().string().ends_with(ticket + ".swp") &&
                readFile(entry.path()).find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(swapHolds(flaky, "unsaved-edit"));
    // The ticket file itself stays without the edit, so the swap file is the only place that holds
    // it.
    EXPECT_EQ(readFile(project / ".quenlark/tickets" / flaky).find("unsaved-edit"), std::string::npos);

    // Switching Neovim mode off tears the shown session down the same way.
    services->settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preserved(reminders); }, waitMs)) << listed();
    EXPECT_TRUE(swapHolds(reminders, "shown-edit"));
    // Switching off drops the hovered sessions too, not just the shown one.
    EXPECT_TRUE(model->sessionCache().sessionsByTicketId.empty());
}

// The teardown hangs the program up and waits for it: a program that needs a
// second to save its work on a hangup gets it (freeing the terminal at once
// would kill it within a fifth of a second).
TEST(NeovimTeardown, TheProgramGetsTimeToExitByItself) {
    QTemporaryDir folder;
    TestServices services(TerminalHost::StartMode::start);
    const QString marker = folder.filePath(QStringLiteral("saved"));
    const QString ready = folder.filePath(QStringLiteral("ready"));
    // The second file is written only after the trap is set, so it signals that a hangup will be
    // caught. The loop sleeps in short steps because a shell runs a trap only once its current
    // command has ended.
    const QString command = QStringLiteral("trap 'sleep 1; echo saved > %1; exit 0' HUP; echo > %2; "
                                           "while :; do sleep 0.1; done")
                                .arg(marker, ready);
    ASSERT_TRUE(prewarmNeovimTerminal(services.terminal(), QStringLiteral("slow-exit"), command, folder.path()));
    EXPECT_FALSE(prewarmNeovimTerminal(services.terminal(), QStringLiteral("slow-exit"), command, folder.path()))
        << "one terminal per session id";
    // A hangup that came before the trap was set would end the shell without leaving the marker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, waitMs));

    tearDownNeovimTerminal(services.terminal(), QStringLiteral("slow-exit"));
    EXPECT_FALSE(services.terminalSet().registry().view(QStringLiteral("slow-exit")));
    // The marker is written after the one-second sleep, so it appears only if the program was left
    // alive that long.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, waitMs));
    // There is no fixture here, so the test shuts the host down itself.
    services.terminalSet().host().shutdown();
}

} // namespace
