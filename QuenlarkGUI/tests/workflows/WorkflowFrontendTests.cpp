// Workflow front-ends: the server controller against a stand-in `bun` on
// PATH (it runs the bundle's server.ts as a shell script, so each case
// scripts its own server), the static entry, the default path, and the App
// tab's lookup over real bundles on disk. No server may outlive a test:
// the test's own children are read back from /proc.

#include "workflows/WorkflowAppSection.h"
#include "workflows/WorkflowFrontendServerController.h"
#include "workflows/WorkflowsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// Live (not yet reaped) children of this process.
std::vector<qint64> childProcesses() {
    std::vector<qint64> children;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields[1] == self)
            children.push_back(pid);
    }
    return children;
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

struct Frontends : ::testing::Test {
    QTemporaryDir dir;
    QByteArray savedPath = qgetenv("PATH");

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString bin = dir.filePath(QStringLiteral("bin"));
        writeFile(bin + QStringLiteral("/bun"), "#!/bin/sh\nscript=\"$1\"\nshift\nexec /bin/sh \"$script\" \"$@\"\n");
        QFile::setPermissions(bin + QStringLiteral("/bun"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                                QFileDevice::ExeOther | QFileDevice::ReadOther);
        qputenv("PATH", bin.toLocal8Bit() + ':' + savedPath);
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses().empty(); }, 10000)) << "a server was left running";
    }

    // A descriptor for a bundle whose server.ts is `script` (none: no server).
    WorkflowFrontendDescriptor bundle(const std::optional<QByteArray> &script, std::optional<std::string> entry = {},
                                      std::optional<std::string> defaultPath = {}) {
        WorkflowFrontendDescriptor d;
        d.frontendDirectoryPath = dir.filePath(QStringLiteral("wf.frontend")).toStdString();
        d.manifestPath = d.frontendDirectoryPath + "/manifest.json";
        d.manifest.id = "app";
        d.manifest.name = "App";
        d.manifest.entry = entry.value_or("index.html");
        d.manifest.defaultPath = std::move(defaultPath);
        QDir().mkpath(QString::fromStdString(d.frontendDirectoryPath));
        if (script) {
            d.serverScriptPath = d.frontendDirectoryPath + "/server.ts";
            writeFile(QString::fromStdString(*d.serverScriptPath), *script);
        }
        if (entry)
            d.entryPath = d.frontendDirectoryPath + "/" + *entry;
        return d;
    }
};

// Phases as they were published, in order.
struct PhaseLog {
    QStringList phases;
    explicit PhaseLog(WorkflowFrontendServerController &c) {
        QObject::connect(&c, &WorkflowFrontendServerController::phaseChanged, &c,
                         [this, &c] { phases << c.phaseName(); });
    }
};

} // namespace

TEST_F(Frontends, ServerPhasesFollowItsOutputAndExit) {
    struct Case {
        const char *what;
        QByteArray script;
        const char *phase;
        QString result; // the URL when ready, the message when failed
    };
    const std::vector<Case> cases{
        {"ready line in two writes",
         "printf '{\"type\":\"rea'; sleep 0.3; printf 'dy\",\"port\":4100}\\n'; exec sleep 30\n", "ready",
         "http://127.0.0.1:4100/"},
        {"CR LF", "printf '{\"type\":\"ready\",\"port\":4101}\\r\\n'; exec sleep 30\n", "ready",
         "http://127.0.0.1:4101/"},
        {"logging first",
         "echo listening soon; echo '{\"type\":\"log\"}'; echo '{\"type\":\"ready\",\"port\":4102}'; exec sleep 30\n",
         "ready", "http://127.0.0.1:4102/"},
        {"wrong type", "echo '{\"type\":\"other\",\"port\":4103}'; exit 3\n", "failed",
         "Frontend server exited with status 3."},
        {"string port", "echo '{\"type\":\"ready\",\"port\":\"4104\"}'; exit 0\n", "failed",
         "Frontend server exited before it became ready."},
        {"port out of range",
         "echo '{\"type\":\"ready\",\"port\":70000}'; echo '{\"type\":\"ready\",\"port\":0}'; exit 0\n", "failed",
         "Frontend server exited before it became ready."},
        {"two stderr lines", "echo 'first problem' >&2; echo 'second problem' >&2; printf 'unfinished' >&2; exit 1\n",
         "failed", "first problem\nsecond problem"},
        {"silent exit 0", "exit 0\n", "failed", "Frontend server exited before it became ready."},
        {"ready then exit", "echo '{\"type\":\"ready\",\"port\":4105}'; exit 0\n", "ready", "http://127.0.0.1:4105/"},
    };
    for (const auto &c : cases) {
        WorkflowFrontendServerController controller(bundle(c.script), dir.path());
        controller.start();
        EXPECT_EQ(controller.phaseName(), QStringLiteral("starting")) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.phaseName() == QLatin1String(c.phase); }, 10000))
            << c.what << ": " << controller.phaseName().toStdString() << " " << controller.message().toStdString();
        if (controller.phase() == WorkflowFrontendServerController::Phase::ready)
            EXPECT_EQ(controller.url().toString(), c.result) << c.what;
        else
            EXPECT_EQ(controller.message(), c.result) << c.what;
        controller.stop();
    }
}

TEST_F(Frontends, ServerLaunchFlagsAndBoundedOutput) {
    // The script sees its arguments and runs in the workspace.
    WorkflowFrontendServerController controller(
        bundle("echo \"$@|$(pwd)\" >&2; head -c 70000 /dev/zero | tr '\\0' x >&2; echo >&2; exit 1\n"), dir.path());
    controller.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller.phase() == WorkflowFrontendServerController::Phase::failed; }, 10000));
    EXPECT_EQ(controller.message(), QStringLiteral("--port 0|") + QDir(dir.path()).canonicalPath());

    WorkflowFrontendServerController many(
        bundle("i=0; while [ $i -lt 250 ]; do echo line$i >&2; i=$((i+1)); done; exit 2\n"), dir.path());
    many.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return many.phase() == WorkflowFrontendServerController::Phase::failed; }, 10000));
    ASSERT_EQ(many.collectedErrors().size(), 200);
    EXPECT_EQ(many.collectedErrors().front(), QStringLiteral("line50"));
    EXPECT_EQ(many.collectedErrors().back(), QStringLiteral("line249"));
}

TEST_F(Frontends, RestartIgnoresTheOldServersExitAndStopEndsStubbornServers) {
    const QString marker = dir.filePath(QStringLiteral("second-run"));
    WorkflowFrontendServerController controller(
        bundle(("if [ -e '" + marker + "' ]; then sleep 1; fi; touch '" + marker +
                "'; echo '{\"type\":\"ready\",\"port\":4200}'; exec sleep 30\n")
                   .toUtf8()),
        dir.path());
    PhaseLog log(controller);
    controller.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller.phase() == WorkflowFrontendServerController::Phase::ready; }, 10000));
    const qint64 first = controller.serverProcessId();
    controller.start();
    EXPECT_EQ(controller.phaseName(), QStringLiteral("starting"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller.phase() == WorkflowFrontendServerController::Phase::ready; }, 10000));
    EXPECT_NE(controller.serverProcessId(), first);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(first)));
    EXPECT_EQ(log.phases, (QStringList{"starting", "ready", "starting", "ready"}));

    // stop() while starting leaves the phase; a server ignoring SIGTERM is killed.
    WorkflowFrontendServerController stubborn(bundle("trap '' TERM; while :; do sleep 0.05; done\n"), dir.path());
    stubborn.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stubborn.serverProcessId() != 0; }, 5000));
    const qint64 pid = stubborn.serverProcessId();
    stubborn.stop();
    EXPECT_EQ(stubborn.phaseName(), QStringLiteral("starting"));
    EXPECT_EQ(stubborn.serverProcessId(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000));
}

TEST_F(Frontends, AControllerThatGoesAwayEndsItsServer) {
    qint64 pid = 0;
    {
        WorkflowFrontendServerController controller(bundle("exec sleep 30\n"), dir.path());
        controller.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.serverProcessId() != 0; }, 5000));
        pid = controller.serverProcessId();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000));
}

// A server's own children go with it: it runs in a process group of its own,
// and stopping it ends the group.
TEST_F(Frontends, StoppingAServerEndsWhatItStarted) {
    const QString marker = dir.filePath(QStringLiteral("grandchild"));
    WorkflowFrontendServerController controller(
        bundle(("sleep 30 & echo $! > '" + marker + "'; exec sleep 30\n").toUtf8()), dir.path());
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() > 0; }, 5000));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    controller.stop();
    // Gone, or a zombie left to whoever adopted it.
    const auto ended = [grandchild] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    };
    const bool gone = QTest::qWaitFor(ended, WorkflowFrontendServerController::terminateGraceMs + 5000);
    if (!gone)
        ::kill(static_cast<pid_t>(grandchild), SIGKILL);
    EXPECT_TRUE(gone);
}

TEST_F(Frontends, StaticEntry) {
    const QString outside = dir.filePath(QStringLiteral("secret.html"));
    writeFile(outside, "<p>outside</p>");
    auto existing = bundle(std::nullopt, "index.html");
    writeFile(QString::fromStdString(*existing.entryPath), "<p>hi</p>");
    auto missing = bundle(std::nullopt, "gone.html");
    auto linked = bundle(std::nullopt, "link.html");
    QFile::link(outside, QString::fromStdString(*linked.entryPath));
    auto none = bundle(std::nullopt);
    none.entryPath.reset();

    struct Case {
        const char *what;
        WorkflowFrontendDescriptor descriptor;
        const char *phase;
        QString result;
    };
    const std::vector<Case> cases{
        {"existing", existing, "ready", QUrl::fromLocalFile(QString::fromStdString(*existing.entryPath)).toString()},
        {"missing", missing, "failed",
         QStringLiteral("Frontend entry does not exist: ") + QString::fromStdString(*missing.entryPath)},
        {"outside the bundle", linked, "failed",
         QStringLiteral("Frontend entry lies outside the frontend directory: ") +
             QString::fromStdString(*linked.entryPath)},
        {"no entry", none, "failed",
         QStringLiteral("Frontend manifest does not provide a server.ts or static entry path.")},
    };
    for (const auto &c : cases) {
        WorkflowFrontendServerController controller(c.descriptor, dir.path());
        for (int run = 0; run < 2; ++run) { // a second start gives the same
            controller.start();
            EXPECT_EQ(controller.phaseName(), QLatin1String(c.phase)) << c.what;
            EXPECT_EQ(controller.phase() == WorkflowFrontendServerController::Phase::ready ? controller.url().toString()
                                                                                           : controller.message(),
                      c.result)
                << c.what;
            EXPECT_EQ(controller.serverProcessId(), 0);
        }
    }
}

TEST(FrontendManifest, NormalizedDefaultPath) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{{std::nullopt, "/"},
                                                                                {"", "/"},
                                                                                {"  \n", "/"},
                                                                                {"/", "/"},
                                                                                {" dashboard ", "/dashboard"},
                                                                                {"/app?x=1", "/app?x=1"},
                                                                                {"a b#frag", "/a b#frag"}};
    for (const auto &[input, expected] : cases) {
        WorkflowFrontendManifest m;
        m.defaultPath = input;
        EXPECT_EQ(m.normalizedDefaultPath(), expected) << input.value_or("(none)");
    }
}

TEST_F(Frontends, AnAddressThatDoesNotParseFails) {
    WorkflowFrontendServerController controller(
        bundle("echo '{\"type\":\"ready\",\"port\":4300}'; exec sleep 30\n", std::nullopt, "bad path[]"), dir.path());
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.phase() != WorkflowFrontendServerController::Phase::starting; },
                                10000));
    EXPECT_EQ(controller.phaseName(), QStringLiteral("failed"));
    EXPECT_TRUE(controller.message().startsWith(QStringLiteral("Frontend address is not a valid URL: ")));
}

// The App tab over a workspace on disk.
struct AppTab : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    std::unique_ptr<QuenlarkClient> client;
    std::unique_ptr<WorkflowsViewModel> model;

    void SetUp() override {
        client = std::make_unique<QuenlarkClient>(dir.path().toStdString(), engine);
        model = std::make_unique<WorkflowsViewModel>(client.get(), WorkflowsViewModel::Callbacks{}, std::nullopt,
                                                     [] { return std::int64_t(0); });
        writeFile(dir.filePath(QStringLiteral("wf/array.tsx")), "export default 1");
        writeFile(dir.filePath(QStringLiteral("wf/array.frontend/manifest.json")), "[]");
        writeFile(dir.filePath(QStringLiteral("wf/app.tsx")), "export default 1");
        writeFile(dir.filePath(QStringLiteral("wf/app.frontend/manifest.json")),
                  R"({"version":1,"id":"dash","name":"Dashboard","entry":"index.html"})");
        writeFile(dir.filePath(QStringLiteral("wf/app.frontend/index.html")), "<p>hi</p>");
        writeFile(dir.filePath(QStringLiteral("wf/plain.tsx")), "export default 1");
    }
    void TearDown() override { engine->releaseAll(); }

    static Workflow workflow(const char *id, std::optional<std::string> path) {
        Workflow w;
        w.id = id;
        w.name = id;
        w.relativePath = std::move(path);
        return w;
    }
    void selectAndWait(const Workflow &w) {
        model->selectWorkflow(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->detailLoadsRunning() == 0; }, 5000));
    }
    QStringList tabTitles() const {
        QStringList titles;
        for (const auto &tab : model->tabs())
            titles << tab.toMap().value("title").toString();
        return titles;
    }
};

TEST_F(AppTab, FindsTheFrontendAndRunsItOnlyWhileShown) {
    selectAndWait(workflow("app", "wf/app.tsx"));
    ASSERT_TRUE(model->app()->frontend().has_value());
    EXPECT_EQ(model->app()->frontend()->manifest.name, "Dashboard");
    EXPECT_TRUE(tabTitles().contains(QStringLiteral("App")));
    EXPECT_EQ(model->app()->surfaceId(), QStringLiteral("workflow-frontend-app-dash"));
    EXPECT_EQ(model->app()->header().value("subtitle").toString(),
              QStringLiteral("html frontend served from ") + dir.filePath(QStringLiteral("wf/app.frontend")));
    EXPECT_EQ(model->app()->controller(), nullptr);
    model->setTab(QStringLiteral("App"));
    ASSERT_NE(model->app()->controller(), nullptr);
    EXPECT_EQ(model->app()->controller()->phaseName(), QStringLiteral("ready"));
    model->setTab(QStringLiteral("Runs"));
    EXPECT_EQ(model->app()->controller(), nullptr);
}

// A reload that no longer lists the workflow whose App is shown drops its
// front-end state and stops its server, as choosing another workflow does.
TEST_F(AppTab, AReloadThatDropsTheWorkflowStopsItsFrontend) {
    engine->answer("listWorkflows", R"({"workflows":[{"id":"app","name":"app","relativePath":"wf/app.tsx"}]})");
    selectAndWait(workflow("app", "wf/app.tsx"));
    model->setTab(QStringLiteral("App"));
    QPointer<WorkflowFrontendServerController> server = model->app()->controller();
    ASSERT_NE(server, nullptr);
    QCoro::waitFor(model->loadWorkflows());
    EXPECT_EQ(model->app()->controller(), server.data()) << "still listed: the server stays";

    engine->answer("listWorkflows", R"({"workflows":[{"id":"plain","name":"plain","relativePath":"wf/plain.tsx"}]})");
    QCoro::waitFor(model->loadWorkflows());
    EXPECT_FALSE(model->hasSelection());
    EXPECT_EQ(model->app()->controller(), nullptr);
    EXPECT_FALSE(model->app()->frontend().has_value());
    EXPECT_FALSE(model->app()->isLoading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.isNull(); }, 5000));
}

TEST_F(AppTab, NoPathAndAnArrayManifestLeaveNoApp) {
    selectAndWait(workflow("app", "wf/app.tsx"));
    model->setTab(QStringLiteral("App"));
    selectAndWait(workflow("nopath", std::nullopt));
    EXPECT_FALSE(model->app()->frontend().has_value());
    EXPECT_FALSE(model->app()->isLoading());
    EXPECT_FALSE(tabTitles().contains(QStringLiteral("App")));
    EXPECT_EQ(model->tabTitle(), QStringLiteral("Workflow"));
    model->setTab(QStringLiteral("App")); // not offered
    EXPECT_EQ(model->tabTitle(), QStringLiteral("Workflow"));

    selectAndWait(workflow("array", "wf/array.tsx"));
    EXPECT_FALSE(model->app()->frontend().has_value());
    EXPECT_FALSE(model->app()->isLoading());
    EXPECT_EQ(model->app()->loadErrorText(), QStringLiteral("Workflow frontend manifest must be a JSON object"));
    EXPECT_EQ(model->app()->state(), QStringLiteral("empty"));
}

TEST_F(AppTab, AnEarlierSelectionsAnswerChangesNothing) {
    engine->script("getWorkflowDAG", {"{\"tasks\":[]}", true, 1});
    model->selectWorkflow(workflow("app", "wf/app.tsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("getWorkflowDAG") == 1; }, 5000));
    engine->script("getWorkflowDAG", {"{\"tasks\":[]}", true, 0});
    model->selectWorkflow(workflow("plain", "wf/plain.tsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("getWorkflowDAG") == 2; }, 5000));
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->detailLoadsRunning() == 0; }, 5000));
    EXPECT_EQ(model->selectedWorkflow()->id, "plain");
    EXPECT_FALSE(model->app()->frontend().has_value());
    EXPECT_FALSE(model->app()->isLoading());
    EXPECT_FALSE(model->app()->loadError().has_value());
}
