// The live run screen and the UI-test harness loaded offscreen: the screen's
// parts and banners over a scripted run, the deny dialog from the approval
// banner, the cancel dialog (its action held back while a cancel runs), the
// run-not-found screen and its button, the historical marker; the harness
// over its fixtures with node 5 selected and its transcript.

#include "LiveRunScreenSupport.h"
#include "liverun/LiveRunTreeUITestHarnessModel.h"
#include "support/QuickScreen.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace liverunviewloadtest {

using namespace livescreentest;
using namespace std::chrono_literals;

namespace {

using testsupport::findItem;

bool shows(QQuickItem *root, const char *name) { return testsupport::isShown(root, QString::fromLatin1(name)); }

bool showsText(QQuickItem *root, const QString &text) {
    if (!root)
        return false;
    if (root->isVisible() && root->property("text").toString().contains(text))
        return true;
    for (QQuickItem *child : root->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

struct Loaded {
    QQuickView view;

    Loaded(const char *file, QObject *model, QSize size = {1100, 700}) {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{"viewModel", QVariant::fromValue(model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/") + QLatin1String(file)));
        if (view.status() == QQuickView::Ready) {
            view.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
    }
    QQuickItem *root() { return view.contentItem(); }
    QString errors() const { return view.errors().value(0).toString(); }
    void click(const char *name) {
        QQuickItem *item = findItem(root(), QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    }
};

} // namespace

TEST(LiveRunViewLoad, ShowsTheRunWithItsBannersAndAsksBeforeDenying) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun",
                         summaryReply("1a2b3c4d-9999", "waiting-approval", "review",
                                      json::array({{{"nodeId", "review-gate"}, {"state", "waiting-approval"}}})));
    auto screen = f.screen("1a2b3c4d-9999");
    Loaded loaded("LiveRunView.qml", screen.get());
    ASSERT_EQ(loaded.view.status(), QQuickView::Ready) << loaded.errors().toStdString();
    QQuickItem *root = loaded.root();
    ASSERT_TRUE(waitUntil([&] { return shows(root, "liveRun.approvalBanner"); }));
    for (const char *name : {"view.liveRun", "liveRun.header", "scrubber.container", "liveRun.layout.container",
                             "liveRunTree.container", "view.node.inspector"})
        EXPECT_TRUE(shows(root, name)) << name;
    EXPECT_FALSE(shows(root, "liveRun.actionBanner"));
    EXPECT_FALSE(shows(root, "historical.overlay"));
    EXPECT_TRUE(showsText(root, QStringLiteral("Waiting for approval: review-gate")));

    loaded.click("liveRun.approvalBanner.deny");
    ASSERT_TRUE(screen->actions()->pendingDeny());
    ASSERT_TRUE(waitUntil([&] { return shows(root, "liveRun.denyDialog.cancel"); }));
    EXPECT_TRUE(showsText(root, QStringLiteral("on run 1a2b3c4d?")));
    loaded.click("liveRun.denyDialog.cancel");
    ASSERT_TRUE(waitUntil([&] { return !screen->actions()->pendingDeny(); }));

    screen->actions()->setActionMessage(QStringLiteral("Run cancelled."), QStringLiteral("success"), std::string("42"));
    ASSERT_TRUE(waitUntil([&] { return shows(root, "liveRun.actionBanner.openHistory"); }));
    loaded.click("liveRun.actionBanner.dismiss");
    EXPECT_FALSE(screen->actions()->actionMessage());
}

// Cancel asks first with "Keep Running" the default (Return keeps the run);
// asked again while a cancel runs, the dialog holds its action back.
TEST(LiveRunViewLoad, CancelAsksFirstAndHoldsItsActionWhileACancelRuns) {
    ScreenFixture f;
    f.dispatcher->answer("inspectRun", summaryReply("1a2b3c4d-9999", "running", "review", json::array()));
    f.dispatcher->script("runs.cancel", {R"({"ok":true})", true, 1});
    auto screen = f.screen("1a2b3c4d-9999");
    testsupport::QuickScreen loaded(screen.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunView.qml")));
    ASSERT_TRUE(loaded.ready()) << loaded.errors().toStdString();
    const QString keep = QStringLiteral("liveRun.cancelDialog.keep");
    const QString confirm = QStringLiteral("liveRun.cancelDialog.confirm");

    screen->actions()->requestCancel();
    ASSERT_TRUE(loaded.waitShows(keep));
    ASSERT_TRUE(waitUntil([&] { return loaded.item(keep)->hasActiveFocus(); }));
    loaded.key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->actions()->showCancelConfirmation(); }));
    EXPECT_EQ(f.dispatcher->count("runs.cancel"), 0);

    screen->actions()->requestCancel();
    ASSERT_TRUE(loaded.waitShows(confirm));
    loaded.click(confirm);
    ASSERT_TRUE(
        waitUntil([&] { return screen->actions()->cancelInFlight() && !screen->actions()->showCancelConfirmation(); }));
    screen->actions()->requestCancel();
    ASSERT_TRUE(loaded.waitShows(confirm));
    EXPECT_FALSE(loaded.item(confirm)->isEnabled());
    loaded.click(confirm);
    EXPECT_TRUE(screen->actions()->showCancelConfirmation());

    f.dispatcher->release(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->actions()->cancelInFlight(); }));
    EXPECT_TRUE(loaded.item(confirm)->isEnabled());
    loaded.click(keep);
    EXPECT_FALSE(screen->actions()->showCancelConfirmation());
    EXPECT_EQ(f.dispatcher->count("runs.cancel"), 1);
}

// The historical tint changes without its fade while reduce motion is on.
TEST(LiveRunViewLoad, TheHistoricalTintFollowsReduceMotion) {
    ScreenFixture f;
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    f.dispatcher->answer("inspectRun", summaryReply("run-tint-1", "running", "review", json::array()));
    LiveRunServices services = f.services();
    services.settings = &settings;
    auto screen = std::make_unique<LiveRunViewModel>(&f.client, &f.registry, f.session(), QStringLiteral("run-tint-1"),
                                                     std::nullopt, f.hooks, services);
    Loaded loaded("LiveRunView.qml", screen.get());
    ASSERT_EQ(loaded.view.status(), QQuickView::Ready) << loaded.errors().toStdString();
    QQuickItem *content = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (content = findItem(loaded.root(), QStringLiteral("historical.content"))); }));
    QQuickItem *tint = content->parentItem();
    EXPECT_FALSE(tint->property("reduceMotion").toBool());
    settings.setReduceMotion(true);
    EXPECT_TRUE(tint->property("reduceMotion").toBool());
}

TEST(LiveRunViewLoad, RunNotFoundScreenLeadsBackToTheRuns) {
    ScreenFixture f;
    int closed = 0;
    f.hooks.onClose = [&] { ++closed; };
    f.dispatcher->fail("inspectRun", "Resource not found");
    auto screen = f.screen("gone-1");
    Loaded loaded("LiveRunView.qml", screen.get());
    ASSERT_EQ(loaded.view.status(), QQuickView::Ready) << loaded.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(loaded.root(), "liveRun.runNotFound"); }));
    EXPECT_TRUE(showsText(loaded.root(), QStringLiteral("The run was deleted or is no longer available.")));
    EXPECT_FALSE(shows(loaded.root(), "liveRun.header"));
    loaded.click("liveRun.backToRuns");
    EXPECT_EQ(closed, 1);
}

TEST(LiveRunViewLoad, HarnessShowsNodeFiveAndTheFixtureTranscript) {
    QuenlarkClient client{std::string("/work/demo"), std::make_shared<ScriptedDispatcher>()};
    LiveRunTreeUITestHarnessModel::Options options;
    options.fixture.streamEnabled = false;
    LiveRunTreeUITestHarnessModel harness(
        &client, QStringLiteral("ui-run-active-001"), [] {}, options);
    Loaded loaded("LiveRunTreeUITestHarnessView.qml", &harness);
    ASSERT_EQ(loaded.view.status(), QQuickView::Ready) << loaded.errors().toStdString();
    QQuickItem *root = loaded.root();
    ASSERT_TRUE(waitUntil([&] { return harness.store()->selectedNodeId() == std::optional<std::int64_t>(5); }));
    EXPECT_TRUE(shows(root, "view.liveRunTreeHarness"));
    EXPECT_TRUE(shows(root, "tree.row.5"));
    ASSERT_TRUE(waitUntil([&] { return showsText(root, QStringLiteral("Assistant fixture message.")); }, 10s));
    EXPECT_TRUE(showsText(root, QStringLiteral("Live Run Tree")));
    EXPECT_FALSE(shows(root, "liveRun.approvalBanner"));

    QCoro::waitFor(harness.store()->scrub(2));
    ASSERT_TRUE(waitUntil([&] { return shows(root, "historical.overlay"); }));
}

} // namespace liverunviewloadtest
