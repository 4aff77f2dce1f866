// The session store without a display: loading the saved tabs entry by entry
// (a bad entry is set aside, never the whole list), debounced saves counted
// by the write hook, run tabs and their sync with the runs list, terminal and
// browser tab numbering, rename, pin and close, sessions and their titles,
// the sidebar's rows, one store per folder, agent tabs with a temporary HOME,
// and the list models under QAbstractItemModelTester.
#include "workspaces/SessionStore.h"

#include "foundation/AppSettings.h"
#include "foundation/AppStateNotifications.h"
#include "support/RecordingSystemLogSink.h"

#include "support/NoSessionDaemon.h"
#include "support/TestServices.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;
using json = nlohmann::json;

namespace {

class MemoryStorage : public SessionTabStorage {
public:
    std::map<std::string, std::string> values;
    int writes = 0;
    std::string value(const std::string &key) override {
        const auto found = values.find(key);
        return found == values.end() ? "[]" : found->second;
    }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        ++writes;
        values[key] = value;
        return {};
    }
};

TimePointMs at(std::int64_t ms) { return TimePointMs(std::chrono::milliseconds(ms)); }

struct Fixture {
    TestServices services;
    AppStateNotifications appState;
    QTemporaryDir folder;
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    std::int64_t clockMs = 1'700'000'000'000;
    int writeHookCalls = 0;
    Environment environment;

    QString path() const { return QDir(folder.path()).canonicalPath(); }
    std::string key() const { return path().toStdString(); }

    SessionStore::Dependencies dependencies(std::chrono::milliseconds delay = std::chrono::milliseconds(50)) {
        SessionStore::Dependencies deps;
        deps.storage = storage;
        deps.workspaces = services.workspaces();
        deps.appState = &appState;
        deps.environment = environment;
        deps.clock = [this] { return at(clockMs); };
        deps.saveDelay = delay;
        deps.onWrite = [this](const std::string &) { ++writeHookCalls; };
        return deps;
    }
    std::unique_ptr<SessionStore> make(std::chrono::milliseconds delay = std::chrono::milliseconds(50)) {
        return std::make_unique<SessionStore>(path(), dependencies(delay));
    }
};

json runEntry(const std::string &runId, const std::string &title = "T") {
    return {{"kind", "run"},
            {"runTab", {{"runId", runId}, {"title", title}, {"preview", "p"}, {"timestamp", 1}, {"createdAt", 2}}}};
}

json terminalEntry(const std::string &id, json extra = json::object()) {
    json record{{"terminalId", id}, {"title", "Shell " + id}, {"preview", "pv"}, {"timestamp", 5}, {"createdAt", 6}};
    record.update(extra);
    return {{"kind", "terminal"}, {"terminalTab", record}};
}

QStringList runIds(const SessionStore &store) {
    QStringList ids;
    for (const auto &tab : store.runTabs())
        ids << tab.runId;
    return ids;
}

RunSummary summary(const std::string &runId, RunStatus status, std::optional<std::string> workflow = std::nullopt) {
    RunSummary run;
    run.runId = runId;
    run.status = status;
    run.workflowName = std::move(workflow);
    return run;
}

bool logged(const RecordingSystemLogSink &sink, const std::string &text) {
    for (const auto &line : sink.lines())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(SessionStorePersistence, LoadsEntryByEntryAndKeepsBadEntriesAside) {
    Fixture f;
    const json bad1 = {{"kind", "window"}};
    const json bad2 = runEntry("r-bad");
    json bad2Broken = bad2;
    bad2Broken["runTab"].erase("preview");
    const json list = {runEntry("r1"),
                       bad1,
                       terminalEntry("T1", {{"runId", "  "}}),
                       bad2Broken,
                       terminalEntry("T2", {{"runId", "run-7"}}),
                       json{{"kind", "run"}},
                       json{{"kind", "terminal"}, {"runTab", runEntry("x")["runTab"]}}};
    f.storage->values[f.key()] = list.dump();
    ScopedRecordingSink sink;
    auto store = f.make();

    EXPECT_EQ(runIds(*store), QStringList{"r1"});
    ASSERT_EQ(store->terminalTabs().size(), 2u);
    EXPECT_EQ(store->terminalTabs()[0].terminalId, "T1");
    EXPECT_EQ(store->terminalTabs()[1].terminalId, "T2");
    EXPECT_TRUE(logged(*sink, "Failed to decode persisted sessions"));

    // The two bad entries are kept, word for word, under their own key.
    const json kept = json::parse(f.storage->values.at(unreadableSessionsKey(f.key())));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(json::parse(kept[0].get<std::string>()), bad1);
    EXPECT_EQ(json::parse(kept[1].get<std::string>()), bad2Broken);

    // Sessions of restored tabs: run tabs inspect, a blank run id is a terminal, a run id a chat.
    ASSERT_NE(store->session("r1"), nullptr);
    EXPECT_EQ(store->session("r1")->kind(), Session::Kind::runInspect);
    EXPECT_EQ(store->session("r1")->title(), "Run r1");
    EXPECT_EQ(store->session("T1")->kind(), Session::Kind::terminal);
    EXPECT_EQ(store->session("T1")->title(), "Terminal");
    EXPECT_EQ(store->session("T2")->kind(), Session::Kind::chat);
    EXPECT_EQ(store->session("T2")->title(), "Chat T2");
    EXPECT_EQ(store->workspaceWindowIds().at(WorkspaceID::fromString(u"r1")), store->windowID());

    // Saving writes the good entries back, run entries first.
    store->saveNow();
    const json saved = json::parse(f.storage->values.at(f.key()));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]["kind"], "run");
    EXPECT_FALSE(saved[0].contains("terminalTab"));
    EXPECT_EQ(saved[1]["terminalTab"]["terminalId"], "T1");
    EXPECT_FALSE(saved[1].contains("runTab"));
    EXPECT_EQ(saved[1]["terminalTab"]["backend"], "tmux");
}

TEST(SessionStorePersistence, EmptyAndUnreadableLists) {
    struct Case {
        const char *name;
        std::optional<std::string> stored;
        bool warns;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"[] with blanks around it", " \n[]\t", false},
        {"not JSON", "{oops", true},
        {"an object, not a list", R"({"kind":"run"})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.stored)
            f.storage->values[f.key()] = *c.stored;
        ScopedRecordingSink sink;
        auto store = f.make();
        EXPECT_TRUE(store->runTabs().empty());
        EXPECT_TRUE(store->terminalTabs().empty());
        EXPECT_TRUE(store->sessions().empty());
        EXPECT_EQ(logged(*sink, "Failed to decode persisted sessions"), c.warns);
        // The unreadable text survives the next save under the backup key.
        EXPECT_EQ(f.storage->values.contains(unreadableSessionsKey(f.key())), c.warns);
        if (c.warns) {
            EXPECT_EQ(json::parse(f.storage->values.at(unreadableSessionsKey(f.key())))[0], *c.stored);
        }
        store->saveNow();
        EXPECT_EQ(f.storage->values.at(f.key()), "[]");
    }
}

TEST(SessionStorePersistence, DisabledOnlyByExactlyOne) {
    for (const auto &[value, disabled] : {std::pair{"1", true}, {"true", false}, {"0", false}}) {
        SCOPED_TRACE(value);
        Fixture f;
        f.environment["QUENLARK_SESSION_PERSISTENCE_DISABLE"] = value;
        f.storage->values[f.key()] = json::array({runEntry("r1")}).dump();
        auto store = f.make();
        EXPECT_EQ(store->sessionPersistenceDisabled(), disabled);
        EXPECT_EQ(store->runTabs().size(), disabled ? 0u : 1u);
        store->addRunTab("r2");
        store->saveNow();
        EXPECT_EQ(f.storage->writes, disabled ? 0 : 1);
    }
}

TEST(SessionStorePersistence, ABurstOfChangesIsOneWriteAfterTheLast) {
    Fixture f;
    auto store = f.make(std::chrono::milliseconds(1000));
    QElapsedTimer sinceLast;
    store->addRunTab("a");
    QTest::qWait(100);
    store->addRunTab("b");
    QTest::qWait(100);
    store->addRunTab("c");
    sinceLast.start();
    EXPECT_TRUE(store->hasPendingSave());
    EXPECT_EQ(f.writeHookCalls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.writeHookCalls > 0; }, 20000));
    // Each change restarted the wait: the write came a full delay after the last one.
    EXPECT_GE(sinceLast.elapsed(), 950);
    EXPECT_EQ(f.writeHookCalls, 1);
    EXPECT_FALSE(store->hasPendingSave());
    EXPECT_EQ(json::parse(f.storage->values.at(f.key())).size(), 3u);
}

// A tab that retitles itself every 0.2 s keeps changing the store, but the
// pending save still lands within 2 s of the first unsaved change, with the
// other tab in it.
TEST(SessionStorePersistence, ABusyTabCannotPostponeTheSave) {
    Fixture f;
    SessionStore::Dependencies deps = f.dependencies(std::chrono::milliseconds(500));
    ASSERT_EQ(deps.maxSaveDelay, std::chrono::milliseconds(2000));
    SessionStore store(f.path(), deps);
    const QString busy = store.addTerminal(QStringLiteral("Busy"));
    store.saveNow();
    const int writes = f.storage->writes;
    QTimer retitle;
    int count = 0;
    QObject::connect(&retitle, &QTimer::timeout, &store,
                     [&] { store.renameTerminal(busy, QStringLiteral("Busy %1").arg(++count)); });
    retitle.start(200);
    QElapsedTimer sinceFirstChange;
    ASSERT_TRUE(QTest::qWaitFor([&] { return count > 0; }, 2000));
    sinceFirstChange.start();
    const QString quiet = store.addTerminal(QStringLiteral("Quiet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.storage->writes > writes; }, 10000));
    EXPECT_LE(sinceFirstChange.elapsed(), 2300);
    EXPECT_NE(f.storage->values.at(f.key()).find(quiet.toStdString()), std::string::npos);
    // The loop goes on, and so do the saves.
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.storage->writes > writes + 1; }, 10000));
    EXPECT_LE(sinceWrite.elapsed(), 2300);
}

TEST(SessionStoreRunTabs, OpenSyncUpdateAndClose) {
    Fixture f;
    auto store = f.make();
    store->addRunTab("run-1", std::nullopt, QString("  "));
    EXPECT_EQ(store->runTabs()[0].preview, "Workflow run");
    EXPECT_EQ(store->runTabs()[0].title, "Run run-1");
    f.clockMs += 5000;
    store->addRunTab("run-0");
    store->addRunTab("run-1", QString("Again"));
    EXPECT_EQ(runIds(*store), (QStringList{"run-1", "run-0"}));
    EXPECT_EQ(store->runTabs()[0].createdAt, at(f.clockMs));
    EXPECT_EQ(store->runTabs()[0].title, "Again");

    // Active runs new to the list open tabs, the later one in front; ended runs only refresh theirs.
    store->syncRunTabs({summary("A", RunStatus::running, "wa"), summary("B", RunStatus::waitingTimer),
                        summary("C", RunStatus::stale), summary("run-0", RunStatus::finished, "deploy")});
    EXPECT_EQ(runIds(*store), (QStringList{"B", "A", "run-1", "run-0"}));
    EXPECT_EQ(store->runTabs()[1].title, "wa");
    EXPECT_EQ(store->runTabs()[1].preview, "RUNNING");
    EXPECT_EQ(store->runTabs()[3].title, "deploy");
    EXPECT_EQ(store->runTabs()[3].preview, "FINISHED");

    store->saveNow();
    const int writes = f.storage->writes;
    store->updateRunTab(summary("run-0", RunStatus::finished, "deploy")); // unchanged
    store->updateRunTab(summary("nope", RunStatus::failed));
    EXPECT_FALSE(store->hasPendingSave());
    store->updateRunTab(summary("run-0", RunStatus::failed, "deploy"));
    EXPECT_EQ(store->runTabs()[3].preview, "FAILED");
    EXPECT_TRUE(store->hasPendingSave());

    store->closeRunTab("A");
    EXPECT_EQ(runIds(*store), (QStringList{"B", "run-1", "run-0"}));
    EXPECT_EQ(store->session("A"), nullptr);
    EXPECT_FALSE(store->workspaceWindowIds().contains(WorkspaceID::fromString(u"A")));
    store->saveNow();
    EXPECT_EQ(f.storage->writes, writes + 1);
}

TEST(SessionStoreTerminalTabs, TitlesNumbersAndOperations) {
    Fixture f;
    auto store = f.make();
    const QString first = store->addTerminal();
    EXPECT_EQ(store->terminalTabs()[0].title, "Terminal 1");
    EXPECT_EQ(first, uuidText(QUuid::fromString(first)));
    EXPECT_EQ(store->terminalTabs()[0].backend, TerminalBackend::native);
    EXPECT_EQ(store->terminalTabs()[0].workingDirectory, f.path());
    const QString browser = store->addBrowser();
    EXPECT_EQ(store->terminalTabs()[0].title, "Browser 1");
    EXPECT_EQ(store->terminalTabs()[0].preview, "Web browser");
    EXPECT_EQ(store->terminalTabs()[0].browserURLString, std::nullopt);
    store->addTerminal("  ");
    EXPECT_EQ(store->terminalTabs()[0].title, "Terminal 3");
    const QString fourth = store->addTerminal(" Build ", {}, {}, " run-9 ");
    EXPECT_EQ(store->terminalTabs()[0].title, "Build");
    EXPECT_EQ(store->terminalTabs()[0].runId, QString("run-9"));
    EXPECT_EQ(store->session(fourth)->kind(), Session::Kind::chat);
    EXPECT_EQ(store->session(fourth)->title(), "Chat " + fourth);
    EXPECT_EQ(store->session(first)->title(), "Terminal");
    EXPECT_EQ(store->session(browser), nullptr);
    EXPECT_EQ(store->ensureTerminalTab(), fourth);

    // A browser tab retitled away from "Browser" no longer counts.
    store->renameTerminal(browser, "Docs");
    const QString second = store->addBrowser();
    EXPECT_EQ(second, store->terminalTabs()[0].terminalId);
    EXPECT_EQ(store->terminalTabs()[0].title, "Browser 1");

    f.clockMs += 1000;
    store->renameTerminal(first, "   ");
    store->renameTerminal("unknown", "x");
    store->renameTerminal(first, "\tMain\n");
    const auto *main = &*std::ranges::find(store->terminalTabs(), first, &TerminalWorkspaceRecord::terminalId);
    EXPECT_EQ(main->title, "Main");
    EXPECT_EQ(main->timestamp, at(f.clockMs));
    store->toggleTerminalPin(first);
    EXPECT_TRUE(std::ranges::find(store->terminalTabs(), first, &TerminalWorkspaceRecord::terminalId)->isPinned);

    EXPECT_TRUE(store->hasTerminalSurface(first));
    EXPECT_FALSE(store->hasTerminalSurface(browser));
    EXPECT_FALSE(store->hasTerminalSurface("unknown"));

    store->saveNow();
    const int writes = f.storage->writes;
    store->terminateTerminal(first);
    store->terminateTerminal(first); // nothing left to end, still saved
    EXPECT_EQ(std::ranges::count(store->terminalTabs(), first, &TerminalWorkspaceRecord::terminalId), 0);
    EXPECT_EQ(store->session(first), nullptr);
    EXPECT_TRUE(store->hasPendingSave());
    store->saveNow();
    EXPECT_EQ(f.storage->writes, writes + 1);
}

TEST(SessionStoreTerminalTabs, SessionTitlesFollowTheApplicationsStateNotice) {
    Fixture f;
    auto store = f.make();
    const QString terminal = store->addTerminal();
    store->addRunTab("run-5");
    store->session(terminal)->setTitle("stale");
    store->session("run-5")->setTitle("stale");
    f.appState.postStateChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->session(terminal)->title() == "Terminal"; }, 5000));
    EXPECT_EQ(store->session("run-5")->title(), "Run run-5");
}

// The daemon here cannot be started, so every create answers with a failure.
TEST(SessionStoreTerminalTabs, HeldDaemonAnswersWaitUntilReleased) {
    Fixture f;
    auto store = f.make();
    const auto rootState = [&store](const QString &id) {
        return store->liveWorkspace(id)->rootSurface()->nativeAttachmentState;
    };
    store->holdNativeSessionResults(true);
    const QString id = store->addTerminal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->heldNativeResultCount() == 1; }, 20000));
    EXPECT_EQ(rootState(id), NativeTerminalAttachmentState::pending());
    // Still in flight: a change of the tab starts no second request.
    store->renameTerminal(id, "Renamed");
    EXPECT_EQ(store->nativeSurfaceOperationsInFlight().size(), 1u);

    store->holdNativeSessionResults(false);
    EXPECT_EQ(store->heldNativeResultCount(), 0u);
    ASSERT_TRUE(rootState(id).has_value());
    EXPECT_TRUE(rootState(id)->isUnavailable());
    EXPECT_TRUE(store->nativeSurfaceOperationsInFlight().empty());
}

TEST(SessionStoreSidebar, RowsFoldersAndModels) {
    Fixture f;
    auto store = f.make();
    QAbstractItemModelTester terminalTester(store->terminalTabsModel());
    QAbstractItemModelTester runTester(store->runTabsModel());
    QAbstractItemModelTester sidebarTester(store->sidebarModel());
    QAbstractItemModelTester folderTester(store->folderModel());

    store->addRunTab("run-abc", QString("Deploy"));
    const QString older = store->addTerminal("Older", f.path() + "/sub");
    f.clockMs += 60'000;
    const QString newer = store->addTerminal("Newer");
    const auto rows = store->sidebarWorkspaces({});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "terminal:" + newer);
    EXPECT_EQ(rows[1].id, "run:run-abc");
    EXPECT_EQ(rows[2].id, "terminal:" + older);
    EXPECT_EQ(rows[2].timestamp, "1m ago");
    EXPECT_EQ(rows[2].folderPath, f.path() + "/sub");
    // A search folds case; "-" keeps the random temporary folder from matching too.
    EXPECT_EQ(store->sidebarWorkspaces("RUN-ABC").size(), 1u);

    store->toggleTerminalPin(older);
    const auto folders = store->sidebarFolders({});
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].name, "Runs");
    // The root's own folder (named after it) and "sub", in name order.
    const auto byPath = [&](const QString &path) {
        return std::ranges::find(folders, path, &SidebarWorkspaceFolder::path) - folders.begin();
    };
    EXPECT_EQ(folders[byPath(f.path())].name, QDir(f.path()).dirName());
    EXPECT_EQ(folders[byPath(f.path() + "/sub")].name, "sub");
    EXPECT_EQ(byPath(f.path() + "/sub"), 1);

    QCoreApplication::processEvents(); // the models follow a burst of changes once
    EXPECT_EQ(store->terminalTabsModel()->rowCount(), 2);
    EXPECT_EQ(store->runTabsModel()->rowCount(), 1);
    EXPECT_EQ(store->sidebarModel()->rowCount(), 3);
    const auto roles = store->sidebarModel()->roleNames();
    EXPECT_EQ(store->sidebarModel()->data(store->sidebarModel()->index(0), roles.key("terminalId")).toString(), older);
    store->setSidebarQuery("deploy");
    QCoreApplication::processEvents();
    EXPECT_EQ(store->sidebarModel()->rowCount(), 1);
    // Runs folder header, its row.
    EXPECT_EQ(store->folderModel()->rowCount(), 2);
    store->setSidebarQuery({});
    store->terminateTerminal(newer);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->terminalTabsModel()->rowCount(), 1);
}

TEST(SessionStoreSharing, OneStorePerFolder) {
    Fixture f;
    int made = 0;
    const auto deps = [&] {
        ++made;
        return f.dependencies();
    };
    auto first = SessionStore::sharedStore(f.path(), deps);
    auto second = SessionStore::sharedStore(f.path() + "/", deps);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(made, 1);
    first->addRunTab("r");
    second->saveNow();
    EXPECT_EQ(json::parse(f.storage->values.at(f.key())).size(), 1u);
    first.reset();
    second.reset();
    auto third = SessionStore::sharedStore(f.path(), deps);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(third->runTabs().size(), 1u); // a new store reads what the last one saved
}

TEST(SessionStoreAgents, LaunchWatchAndResume) {
    Fixture f;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    const QString sessions =
        QString::fromStdString(*ExternalAgent::sessionDirectory(ExternalAgentKind::claude, f.key()));
    ASSERT_TRUE(QDir().mkpath(sessions));
    for (const char *name :
         {"11111111-1111-1111-1111-111111111111.jsonl", "22222222-2222-2222-2222-222222222222.jsonl"})
        QFile(sessions + "/" + name).open(QIODevice::WriteOnly);

    auto store = f.make();
    const QString claude = store->launchExternalAgent({}, "claude");
    ASSERT_TRUE(store->hasAgentWatcher(claude));
    auto find = [&](const QString &id) {
        return *std::ranges::find(store->terminalTabs(), id, &TerminalWorkspaceRecord::terminalId);
    };
    EXPECT_EQ(find(claude).agentKind, ExternalAgentKind::claude);
    EXPECT_EQ(find(claude).command, QString("claude"));
    EXPECT_FALSE(store->canResumeExternalAgent(claude));
    EXPECT_EQ(store->resumeExternalAgent(claude), std::nullopt);

    const QString fresh = "33333333-3333-3333-3333-333333333333";
    QFile(sessions + "/" + fresh + ".jsonl").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(claude).agentSessionId.has_value(); }, 20000));
    EXPECT_EQ(find(claude).agentSessionId, fresh);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store->hasAgentWatcher(claude); }, 5000));
    EXPECT_TRUE(store->canResumeExternalAgent(claude));

    const auto resumed = store->resumeExternalAgent(claude);
    ASSERT_TRUE(resumed);
    EXPECT_NE(*resumed, claude);
    EXPECT_EQ(find(*resumed).command, "claude --resume " + fresh);
    EXPECT_EQ(find(claude).agentSessionId, fresh); // the first tab is unchanged

    const QString gemini = store->launchExternalAgent("G", "gemini --model x");
    EXPECT_EQ(find(gemini).agentKind, ExternalAgentKind::gemini);
    EXPECT_FALSE(store->hasAgentWatcher(gemini));
    EXPECT_FALSE(store->canResumeExternalAgent(gemini));
    const QString plain = store->launchExternalAgent({}, "htop");
    EXPECT_EQ(find(plain).agentKind, std::nullopt);
    EXPECT_FALSE(store->hasAgentWatcher(plain));
}

// A surface is marked starting before its view is built, and the mark is
// written at once (with every other surface about to be built, never one
// that shows a status panel); a store that reads the mark restores the
// surface as interrupted until it is reopened; a normal quit drops the marks
// of starts still going.
TEST(SessionStoreSurfaceStarts, MarksAreWrittenAtOnceAndRestoredAsInterrupted) {
    Fixture f;
    auto store = f.make(std::chrono::milliseconds(60'000));
    const QString id = store->addBrowser("Docs", "https://example.org");
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    const SurfaceID browser = workspace->rootSurface()->id;
    const SurfaceID notes = workspace->addMarkdownSurface(f.path() + "/notes.md", WorkspaceSplitAxis::horizontal);
    // A daemon-backed terminal shows its status panel first: nothing is built for it yet.
    const SurfaceID pending = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
    store->saveNow();
    const int writes = f.storage->writes;
    const auto savedSurfaces = [&] {
        std::map<std::string, bool> starting;
        for (const auto &entry : json::parse(f.storage->values.at(f.key())))
            if (entry["kind"] == "terminal")
                for (const auto &surface : entry["terminalTab"]["snapshot"]["surfaces"])
                    starting[surface["id"].get<std::string>()] = surface.value("isStarting", false);
        return starting;
    };
    const auto key = [](const SurfaceID &surface) { return surface.text().toStdString(); };

    ASSERT_TRUE(workspace->needsStartMark(browser));
    workspace->beginSurfaceStart(browser);
    EXPECT_EQ(f.storage->writes, writes + 1); // not after the save delay
    EXPECT_TRUE(savedSurfaces()[key(browser)]);
    EXPECT_TRUE(savedSurfaces()[key(notes)]);
    EXPECT_FALSE(savedSurfaces()[key(pending)]);
    workspace->beginSurfaceStart(notes); // already marked and written
    EXPECT_EQ(f.storage->writes, writes + 1);
    workspace->finishSurfaceStart(notes);
    EXPECT_FALSE(workspace->needsStartMark(notes)); // up: a rebuilt view needs no mark
    store->saveNow();
    EXPECT_TRUE(savedSurfaces()[key(browser)]);
    EXPECT_FALSE(savedSurfaces()[key(notes)]);

    // The next start: the browser did not finish starting.
    auto next = f.make(std::chrono::milliseconds(60'000));
    TerminalWorkspace *restored = next->ensureTerminalWorkspace(id);
    EXPECT_TRUE(restored->isStartInterrupted(browser));
    EXPECT_FALSE(restored->needsStartMark(browser));
    EXPECT_FALSE(restored->isStartInterrupted(notes));
    restored->finishSurfaceStart(browser); // still closed: nothing came up
    EXPECT_TRUE(restored->surfaces().value(browser).isStarting);
    restored->reopenSurface(browser);
    EXPECT_FALSE(restored->isStartInterrupted(browser));
    restored->finishSurfaceStart(browser);
    next->saveNow();
    EXPECT_FALSE(savedSurfaces()[key(browser)]);

    // A quit while a start goes on: it did not end the application.
    workspace->beginSurfaceStart(pending);
    EXPECT_TRUE(savedSurfaces()[key(pending)]);
    store->saveOnQuit();
    EXPECT_FALSE(savedSurfaces()[key(pending)]);
    EXPECT_FALSE(savedSurfaces()[key(browser)]);
}
