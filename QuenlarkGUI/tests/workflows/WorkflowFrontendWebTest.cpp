// The demo's workflow front-ends in a real window under Xvfb: the status
// board's server.ts under `bun` becomes Live and its page fills its table from
// its own API (read back through runJavaScript); the changelog's static page
// shows at once. Both web views are on their own profile, not the browser's.
// The second argument, when given, is a directory for the acceptance pictures.

#include "workflows/WorkflowAppSection.h"
#include "workflows/WorkflowsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace Quenlark;
using testsupport::ScriptedDispatcher;

namespace {

// Filled in main before the tests run. While it is empty, shoot() returns at once, so a plain run
// writes no pictures.
QString g_tourDirectory;

// runJavaScript answers later, through a callback. The callback stores the result before it raises
// the counter, so whoever sees "answers" grow can read the matching "answer".
constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Window
import Quenlark.Workflows

Window {
    id: host
    width: 1000
    height: 680
    visible: true
    color: "#0C0E16"
    required property WorkflowsViewModel viewModel
    property var answer
    property int answers: 0

    function evaluate(web, script) {
        web.runJavaScript(script, function (result) { host.answer = result; host.answers++ })
    }

    WorkflowAppTab {
        anchors.fill: parent
        viewModel: host.viewModel
    }
}
)";

// Depth-first over the visual children, root included, so the first match in paint-tree order
// wins. The root must not be null; null comes back when no item has the name.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Each test gets a fresh fixture, and so its own workspace, client, model and window. The QML
// engine is declared before the window, so it outlives the items it created.
struct Demo : ::testing::Test {
    QTemporaryDir workspace;
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    std::unique_ptr<QuenlarkClient> client;
    std::unique_ptr<WorkflowsViewModel> model;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override {
        // The tests run on a copy, so the link that the changelog test adds never lands in the
        // demo's own directory.
        std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path().toStdString(),
                              std::filesystem::copy_options::recursive);
        client = std::make_unique<QuenlarkClient>(workspace.path().toStdString(), engine);
        model = std::make_unique<WorkflowsViewModel>(client.get(), WorkflowsViewModel::Callbacks{}, std::nullopt);
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&qml);
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        // A required property has to be supplied at creation; setting it afterwards is too late.
        // The cast gives null both when creation fails and when the root is no window, and the
        // assertion then prints the component's errors.
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
    }
    void TearDown() override {
        // The window goes first because its QML refers to the model, then the model, which was
        // given the client as a raw pointer.
        window.reset();
        model.reset();
        engine->releaseAll();
    }

    // Opens a workflow's App tab as a user would: select it, wait for its details to load, then
    // switch tabs. Only the id varies, so "changelog" becomes ".quenlark/workflows/changelog.tsx".
    // It returns void because the ASSERT macros need that.
    void show(const char *id) {
        Workflow workflow;
        workflow.id = id;
        workflow.name = id;
        workflow.relativePath = std::string(".quenlark/workflows/") + id + ".tsx";
        model->selectWorkflow(workflow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->detailLoadsRunning() == 0; }, 10000));
        ASSERT_TRUE(model->app()->frontend().has_value()) << model->app()->loadErrorText().toStdString();
        model->setTab(QStringLiteral("App"));
        ASSERT_NE(model->app()->controller(), nullptr);
    }
    // Looked up anew on each call, since the view may not exist yet; null means "not there yet".
    QObject *web() {
        QQuickItem *view = findItem(window->contentItem(), QStringLiteral("workflows.frontend"));
        return view ? view->property("web").value<QObject *>() : nullptr;
    }
    // Makes the asynchronous call synchronous: with the counter at 3, it waits until the callback
    // has made it 4. The answer itself would not do as a signal, as two scripts may return equal
    // values. Needs a non-null web().
    QVariant evaluate(const QString &script) {
        const int before = window->property("answers").toInt();
        // Untyped QML parameters are QVariants to the meta-object system, so both arguments must
        // be passed as such for the function to be found.
        QMetaObject::invokeMethod(window.get(), "evaluate", Q_ARG(QVariant, QVariant::fromValue(web())),
                                  Q_ARG(QVariant, script));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->property("answers").toInt() > before; }, 10000));
        return window->property("answer");
    }
    // Runs the script again on every poll. web() is tested first, so that nothing is evaluated
    // before the view exists.
    bool waitForPage(const QString &script, const QVariant &expected) {
        return QTest::qWaitFor([&] { return web() && evaluate(script) == expected; }, 30000);
    }
    void shoot(const QString &name) {
        if (g_tourDirectory.isEmpty())
            return;
        QDir().mkpath(g_tourDirectory);
        for (int i = 0; i < 2; ++i) {
            // The spy is set up before update(), so the swap cannot slip by unseen. Two presented
            // frames precede the grab to let the latest changes reach the picture; a timeout is no
            // failure.
            QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
            window->update();
            swapped.wait(2000);
        }
        window->grabWindow().save(QDir(g_tourDirectory).filePath(name));
    }
};

} // namespace

TEST_F(Demo, TheStatusBoardServerIsLive) {
    if (QStandardPaths::findExecutable(QStringLiteral("bun")).isEmpty())
        GTEST_SKIP() << "bun is not installed (scripts/setup installs it)";
    show("status-board");
    WorkflowFrontendServerController *controller = model->app()->controller();
    // Waits for the end of "starting" rather than for "ready", so a failed start is reported at
    // once with the controller's message instead of using up the whole timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->phaseName() != QLatin1String("starting"); }, 30000));
    ASSERT_EQ(controller->phaseName(), QStringLiteral("ready")) << controller->message().toStdString();
    EXPECT_TRUE(controller->url().toString().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(controller->url().toString().endsWith(QStringLiteral("/board")));
    // Until the body exists the expression yields null, which is not true, so polling goes on. The
    // rows are counted only after the page has marked itself loaded.
    ASSERT_TRUE(waitForPage(QStringLiteral("document.body && document.body.dataset.loaded === 'true'"), true));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('#rows tr').length")).toInt(), 4);
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('title').textContent")).toString(),
              QStringLiteral("Status Board"));
    QQuickItem *status = findItem(window->contentItem(), QStringLiteral("workflows.frontend.status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Live"));
    shoot(QStringLiteral("workflows-app-web.png"));

    // Leaving the tab ends the server.
    const qint64 pid = controller->serverProcessId();
    // With 0 the check below would look for /proc/0, which does not exist, and would pass without
    // proving anything.
    ASSERT_NE(pid, 0);
    model->setTab(QStringLiteral("Workflow"));
    // The entry disappears only once the process has ended and been reaped, so a leftover zombie
    // would fail this too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000));
}

TEST_F(Demo, TheChangelogsStaticPageShowsAtOnce) {
    const std::filesystem::path workflows = workspace.path().toStdString() + "/.quenlark/workflows";
    std::filesystem::create_symlink(workflows / "changelog.tsx", workflows / "changelog.frontend/leak.tsx");
    show("changelog");
    // No wait here, unlike the status board: without a server to start, the page has to be ready
    // as soon as the tab is open.
    EXPECT_EQ(model->app()->controller()->phaseName(), QStringLiteral("ready"));
    ASSERT_TRUE(waitForPage(
        QStringLiteral("document.getElementById('title') ? document.getElementById('title').textContent : ''"),
        QStringLiteral("Changelog Preview")));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('li').length")).toInt(), 3);
    // Its own style sheet, beside it in the bundle, applies.
    EXPECT_TRUE(waitForPage(QStringLiteral("getComputedStyle(document.querySelector('h2')).color"),
                            QStringLiteral("rgb(76, 141, 255)")));
    shoot(QStringLiteral("workflows-app-static.png"));

    // The page reads its own bundle and nothing else: no file URL, no file
    // outside the bundle through a link inside it.
    const auto probe = [&](const QString &address) {
        evaluate(QStringLiteral("window.probe = 'pending'; fetch('%1').then(r => r.ok ? r.text() : 'status ' + "
                                "r.status).then(t => { window.probe = 'read ' + t }, () => { window.probe = "
                                "'refused' }); 0")
                     .arg(address));
        QVariant result;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (result = evaluate(QStringLiteral("window.probe"))) != QVariant(QStringLiteral("pending")); },
            10000));
        return result.toString();
    };
    EXPECT_EQ(probe(QStringLiteral("file:///etc/hostname")).toStdString(), "refused");
    // The counter-check: a file of the bundle can be fetched, so the other two results are not
    // just a fetch that never works.
    EXPECT_TRUE(probe(QStringLiteral("style.css")).startsWith(QStringLiteral("read ")))
        << probe(QStringLiteral("style.css")).toStdString();
    // An HTTP error still fulfils the promise, so a 404 arrives as "read status 404", not as
    // "refused".
    EXPECT_EQ(probe(QStringLiteral("leak.tsx")).toStdString(), "read status 404");
}

int main(int argc, char **argv) {
    // Chromium's sandbox cannot start as root; tests may run as root in CI.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // Has to run before the application object is constructed, and after the flags above are in
    // the environment.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed the flags it knows, so argv[1] is the first argument of
    // our own.
    if (argc > 1)
        g_tourDirectory = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
