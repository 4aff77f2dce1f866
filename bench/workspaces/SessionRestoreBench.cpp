// Restoring a window's terminal tabs against the real session daemon: 20
// tabs of 3 native terminals each (60 surfaces, each a daemon session) are
// saved once; every round then builds a new session store from the saved
// list, builds each tab's workspace and waits until all 60 terminals are
// verified and ready. Beside it, in the same run, the floor: the 60
// "session.info" requests alone through the same client, one after another.
//
//   build/bench/workspaces/workspaces_restore_bench [rounds]
#include "workspaces/SessionStore.h"

#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "notifications/AppNotifications.h"
#include "terminal/SessionController.h"
#include "terminal/TerminalServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace Quenlark;

namespace {

// The smoke run of the tests (QUENLARK_BENCH_SMOKE set) restores two tabs, so
// a bench that cannot run fails without the time of its figures.
const int tabs = std::getenv("QUENLARK_BENCH_SMOKE") ? 2 : 20;
constexpr int splitsPerTab = 2;

template <typename Task> auto run(Task &&task) { return QCoro::waitFor(std::forward<Task>(task)); }

class MemoryStorage : public SessionTabStorage {
public:
    std::map<std::string, std::string> values;
    std::string value(const std::string &key) override {
        const auto found = values.find(key);
        return found == values.end() ? "[]" : found->second;
    }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        values[key] = value;
        return {};
    }
};

int readySurfaces(const SessionStore &store) {
    int ready = 0;
    for (const auto &[id, workspace] : store.terminalWorkspaces())
        for (const auto &state : workspace->nativeTerminalStates())
            ready += state.isReady() ? 1 : 0;
    return ready;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    char pattern[] = "/tmp/qlk-rbench-XXXXXX";
    const std::string sockets = ::mkdtemp(pattern);
    qputenv("QUENLARK_SESSION_SOCKET", QByteArray::fromStdString(sockets + "/s.sock"));
    qputenv("QUENLARK_SESSION_DAEMON", QUENLARK_SESSION_DAEMON_PATH);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).canonicalPath();
    // The services the stores use, the benchmark's own (no terminal library:
    // the terminals are daemon sessions that no view shows).
    AppSettings settings(folder.filePath(QStringLiteral("settings.ini")));
    AppNotifications toasts(nullptr);
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    TerminalServiceSet services(toasts, shortcuts, TerminalHost::StartMode::off);
    SessionController &client = services.sessions();
    auto storage = std::make_shared<MemoryStorage>();
    const auto makeStore = [&] {
        SessionStore::Dependencies deps;
        deps.storage = storage;
        deps.workspaces = WorkspaceServices{services.services(), &settings, false};
        deps.environment = {{"PATH", "/usr/bin:/bin"}};
        return std::make_unique<SessionStore>(path, deps);
    };
    const int surfaces = tabs * (1 + splitsPerTab);

    std::vector<std::string> sessionIds;
    {
        auto store = makeStore();
        for (int i = 0; i < tabs; ++i) {
            auto *workspace = store->ensureTerminalWorkspace(store->addTerminal());
            for (int s = 0; s < splitsPerTab; ++s)
                workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
        }
        if (!QTest::qWaitFor([&] { return readySurfaces(*store) == surfaces; }, 120000)) {
            std::fprintf(stderr, "setup: only %d of %d terminals became ready\n", readySurfaces(*store), surfaces);
            return 1;
        }
        for (const auto &[id, workspace] : store->terminalWorkspaces())
            for (const auto &surface : workspace->orderedSurfaces())
                sessionIds.push_back(surface.sessionId->toStdString());
        store->saveNow();
    }

    std::vector<double> build, ready, floor;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto store = makeStore();
        for (const auto &record : store->terminalTabs())
            store->ensureTerminalWorkspace(record.terminalId);
        build.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!QTest::qWaitFor([&] { return readySurfaces(*store) == surfaces; }, 120000)) {
            std::fprintf(stderr, "round %d: only %d of %d terminals ready\n", round, readySurfaces(*store), surfaces);
            return 1;
        }
        ready.push_back(double(clock.nsecsElapsed()) / 1e6);
        store.reset();

        clock.restart();
        for (const auto &id : sessionIds)
            if (!run(client.info(id)))
                return 1;
        floor.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    std::printf("%d tabs, %d native terminals, %d rounds\n", tabs, surfaces, rounds);
    std::printf("store + workspaces built: p50 %.1f ms, p90 %.1f ms\n", percentile(build, 0.5), percentile(build, 0.9));
    std::printf("all terminals ready:      p50 %.1f ms, p90 %.1f ms\n", percentile(ready, 0.5), percentile(ready, 0.9));
    std::printf("60 session.info alone:    p50 %.1f ms, p90 %.1f ms\n", percentile(floor, 0.5), percentile(floor, 0.9));
    std::printf("ratio ready / floor at p50: %.2f\n", percentile(ready, 0.5) / percentile(floor, 0.5));

    for (const auto &id : sessionIds)
        run(client.terminate(id));
    run(client.requestVoid("daemon.shutdown", nlohmann::json::object()));
    // The daemon may still be removing its socket: a walk that loses a file is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(sockets, error);
        if (!error)
            break;
    }
    return 0;
}
