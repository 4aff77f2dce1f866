// The issues, landings and workflows screens loaded offscreen over the
// stand-ins: their named items, the sheets and the land dialog, the lists
// walked with the keys, and a scripted session that closes and reopens an
// issue, approves a landing and lands it, read back from the stand-in.

#include "diff/UnifiedDiffModel.h"
#include "hosted/IssuesViewModel.h"
#include "hosted/LandingsViewModel.h"
#include "hosted/PelloryWorkflowsViewModel.h"

#include "VcsTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

struct Loaded {
    QQuickView view;
    QQuickItem *root = nullptr;

    Loaded(const char *source, QObject *model) {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{"viewModel", QVariant::fromValue(model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1200, 800);
        view.setSource(QUrl(QString::fromLatin1(source)));
        if (view.status() == QQuickView::Ready) {
            view.show();
            root = view.rootObject();
        }
    }
    QString errors() const { return view.errors().value(0).toString(); }
    QQuickItem *item(const char *name) const { return findItem(root, QString::fromUtf8(name)); }
    bool shows(const char *name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    bool waitShows(const char *name) const {
        return QTest::qWaitFor([&] { return shows(name); }, 20000);
    }
    void click(const char *name) {
        QQuickItem *found = item(name);
        ASSERT_NE(found, nullptr) << name;
        QMetaObject::invokeMethod(found, "clicked");
    }
};

nlohmann::json stateOf(DemoProject &demo, const char *list, int number) {
    const auto state = demo.state();
    for (const auto &item : state[list])
        if (item.value("number", 0) == number)
            return item;
    return {};
}

} // namespace

TEST(HostedViews, IssuesScreenWithDetailAndCloseSheet) {
    DemoProject demo;
    IssuesViewModel model(&demo.client);
    Loaded loaded("qrc:/qt/qml/Quenlark/Hosted/IssuesView.qml", &model);
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("issues.root"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    for (const char *name : {"issue.row.issue-1", "issue.row.iss_7f3a9c", "issues.filter.Open", "issues.filter.Closed",
                             "issues.filter.All", "issues.createButton", "issues.detail.placeholder"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;
    EXPECT_FALSE(loaded.shows("issues.create.form"));
    EXPECT_FALSE(loaded.shows("issues.closeSheet"));

    // Down walks the list and fetches the chosen issue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item("issues.list")->hasActiveFocus(); }, 5000));
    model.selectIssue(QStringLiteral("issue-1"));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    EXPECT_EQ(model.selectedId(), "issue-2");
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    EXPECT_EQ(model.selectedId(), "iss_7f3a9c");
    EXPECT_TRUE(loaded.waitShows("issues.detail.body"));
    EXPECT_TRUE(loaded.waitShows("issues.detail.close"));
    EXPECT_FALSE(loaded.shows("issues.detail.placeholder"));

    loaded.click("issues.detail.close");
    EXPECT_TRUE(loaded.waitShows("issues.closeSheet"));
    for (const char *name : {"issues.closeSheet.comment", "issues.closeSheet.submit", "issues.closeSheet.cancel"})
        EXPECT_TRUE(loaded.shows(name)) << name;
    loaded.click("issues.closeSheet.cancel");
    EXPECT_FALSE(model.closeSheetShown());

    model.toggleCreate();
    EXPECT_TRUE(loaded.waitShows("issues.create.form"));
    EXPECT_TRUE(loaded.shows("issues.create.title"));
    EXPECT_FALSE(loaded.item("issues.create.submit")->isEnabled());

    // F5 on the list loads it again.
    loaded.item("issues.list")->forceActiveFocus();
    QTest::keyClick(&loaded.view, Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return demo.countOf("issue list --json --state open") == 2; }, 20000));
}

TEST(HostedViews, LandingsScreenWithDiffSectionsReviewSheetAndLandDialog) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    Loaded loaded("qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml", &model);
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    for (const char *name : {"landings.row.landing-1", "landings.row.lnd_93c2", "landings.filterMenu",
                             "landings.createToggle", "landings.refreshButton", "landings.noSelection"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;

    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item("landings.list")->hasActiveFocus(); }, 5000));
    loaded.click("landings.row.landing-1");
    EXPECT_EQ(model.selectedNumber(), 1);
    for (const char *name : {"landings.tab.info", "landings.tab.diff", "landings.tab.checks", "landings.reviewMenu",
                             "landings.landButton", "landings.info.number"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;
    loaded.click("landings.tab.diff");
    EXPECT_TRUE(loaded.waitShows("landings.diff.chunk.0:Change kxqpmzvt: Add the review workflow"));
    EXPECT_TRUE(loaded.waitShows("landings.diff.chunk.1:Change rqzvnmlo: Tune the schema migrations"));
    loaded.click("landings.tab.checks");
    EXPECT_TRUE(loaded.waitShows("landings.checks.text"));

    model.chooseReview(QStringLiteral("request_changes"));
    EXPECT_TRUE(loaded.waitShows("landings.reviewSheet"));
    for (const char *name : {"landings.review.body", "landings.review.cancel", "landings.review.submit"})
        EXPECT_TRUE(loaded.shows(name)) << name;
    EXPECT_FALSE(loaded.item("landings.review.submit")->isEnabled());
    loaded.click("landings.review.cancel");
    EXPECT_FALSE(model.reviewSheetShown());

    loaded.click("landings.landButton");
    EXPECT_TRUE(loaded.waitShows("landings.landDialog"));
    EXPECT_TRUE(loaded.shows("landings.confirmLandButton"));
    EXPECT_TRUE(loaded.shows("landings.cancelLandButton"));
    loaded.click("landings.cancelLandButton");
    EXPECT_FALSE(model.landDialogShown());

    // A merged landing offers neither Review nor Land.
    loaded.item("landings.list")->forceActiveFocus();
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    EXPECT_EQ(model.selectedNumber(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loaded.shows("landings.reviewMenu"); }, 5000));
    EXPECT_FALSE(loaded.shows("landings.landButton"));
}

int countRows(QQuickItem *root) {
    int count = root->inherits("Quenlark::UnifiedDiffRow") && root->isVisible() ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        count += countRows(child);
    return count;
}

// Whether a row in sight is the last row of its section's diff.
bool showsLastRow(QQuickItem *root) {
    if (root->inherits("Quenlark::UnifiedDiffRow") && root->isVisible()) {
        QObject *model = root->property("diffModel").value<QObject *>();
        if (model && root->property("row").toInt() == model->property("count").toInt() - 1)
            return true;
    }
    for (QQuickItem *child : root->childItems())
        if (showsLastRow(child))
            return true;
    return false;
}

// A landing diff of 100 000 lines in two sections: the Diff tab holds only
// the rows in sight (and its cache), and still reaches the last line.
TEST(HostedViews, ALongLandingDiffBuildsOnlyTheRowsInSight) {
    DemoProject demo;
    std::string lines;
    for (int i = 0; i < 50000; ++i)
        lines += "+line " + std::to_string(i) + "\n";
    const std::string file = "diff --git a/big.txt b/big.txt\n--- a/big.txt\n+++ b/big.txt\n@@ -0,0 +1,50000 @@\n";
    demo.editState([&](nlohmann::json &state) {
        state["landingDiffs"]["1"] = "Change kxqpmzvt: First half\n\n" + file + lines + "\n\n" + std::string(72, '-') +
                                     "\nChange rqzvnmlo: Second half\n\n" + file + lines;
    });
    LandingsViewModel model(&demo.client);
    Loaded loaded("qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml", &model);
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    ASSERT_TRUE(loaded.waitShows("landings.row.landing-1"));
    loaded.click("landings.row.landing-1");
    ASSERT_TRUE(loaded.waitShows("landings.tab.diff"));
    loaded.click("landings.tab.diff");
    ASSERT_TRUE(loaded.waitShows("landings.diff.chunk.0:Change kxqpmzvt: First half"));
    QQuickItem *list = loaded.item("landings.diff.list");
    ASSERT_NE(list, nullptr);
    // Both sections whole: their titles, summaries, headers and lines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() >= 100006; }, 30000))
        << list->property("count").toInt();
    EXPECT_LT(countRows(loaded.root), 200);

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsLastRow(loaded.root); }, 5000));
    EXPECT_LT(countRows(loaded.root), 200);
}

TEST(HostedViews, WorkflowsScreenWithRunPrompt) {
    DemoProject demo;
    PelloryWorkflowsViewModel model(&demo.client);
    Loaded loaded("qrc:/qt/qml/Quenlark/Hosted/PelloryWorkflowsView.qml", &model);
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    for (const char *name : {"pelloryWorkflows.row.1", "pelloryWorkflows.row.4", "pelloryWorkflows.list",
                             "pelloryWorkflows.detail", "pelloryWorkflows.runButton", "pelloryWorkflows.repoLabel"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;
    loaded.click("pelloryWorkflows.runButton");
    EXPECT_TRUE(loaded.waitShows("pelloryWorkflows.runPrompt"));
    EXPECT_TRUE(loaded.shows("pelloryWorkflows.refInput"));
    EXPECT_EQ(loaded.item("pelloryWorkflows.refInput")->property("text").toString(), QStringLiteral("main"));
    loaded.click("pelloryWorkflows.runConfirmButton");
    EXPECT_TRUE(loaded.waitShows("pelloryWorkflows.actionMessage"));
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Triggered CI on main (run #1)"));

    demo.setFaults("", "workflow list");
    model.refresh();
    EXPECT_TRUE(loaded.waitShows("pelloryWorkflows.loadErrorMessage"));
    EXPECT_TRUE(loaded.shows("pelloryWorkflows.retryButton"));
}

TEST(HostedViews, ScriptedSessionClosesReopensApprovesAndLands) {
    DemoProject demo;
    {
        IssuesViewModel issues(&demo.client);
        Loaded screen("qrc:/qt/qml/Quenlark/Hosted/IssuesView.qml", &issues);
        ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(screen.waitShows("issue.row.issue-1"));
        screen.click("issue.row.issue-1");
        ASSERT_TRUE(screen.waitShows("issues.detail.close"));
        screen.click("issues.detail.close");
        ASSERT_TRUE(screen.waitShows("issues.closeSheet.comment"));
        issues.setCloseComment(QStringLiteral("Fixed by the longer gate timeout."));
        screen.click("issues.closeSheet.submit");
        ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(demo, "issues", 1)["state"] == "closed"; }, 20000));
        EXPECT_EQ(demo.countOf("issue close 1 --json --comment Fixed by the longer gate timeout."), 1);
        // The sheet's overlay takes clicks until it has gone, which on a busy
        // machine can be after the button shows its new face.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !issues.closeSheetShown() && !screen.shows("issues.closeSheet.comment"); }, 20000));
        ASSERT_TRUE(screen.waitShows("issues.detail.reopen"));
        screen.click("issues.detail.reopen");
        ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(demo, "issues", 1)["state"] == "open"; }, 20000));
        EXPECT_TRUE(screen.waitShows("issues.detail.close"));
    }
    LandingsViewModel landings(&demo.client);
    Loaded screen("qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml", &landings);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows("landings.row.landing-1"));
    screen.click("landings.row.landing-1");
    ASSERT_TRUE(screen.waitShows("landings.reviewMenu"));
    landings.chooseReview(QStringLiteral("approve"));
    ASSERT_TRUE(screen.waitShows("landings.review.submit"));
    landings.setReviewBody(QStringLiteral("Ship it."));
    screen.click("landings.review.submit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(demo, "landings", 1)["reviewStatus"] == "approved"; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !landings.isSubmittingReview() && !landings.reviewSheetShown() &&
                   !screen.shows("landings.review.submit");
        },
        20000));
    ASSERT_TRUE(screen.waitShows("landings.landButton"));
    screen.click("landings.landButton");
    ASSERT_TRUE(screen.waitShows("landings.confirmLandButton"));
    screen.click("landings.confirmLandButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(demo, "landings", 1)["state"] == "landed"; }, 20000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !screen.shows("landings.landButton") && landings.selectedNumber() == 1; }, 20000));
    EXPECT_EQ(demo.countOf("land review 1 approve --json --body Ship it."), 1);
    EXPECT_EQ(demo.countOf("land land 1 --json"), 1);
}

namespace {

// The diff row in sight that shows the line `text`, or null.
QQuickItem *lineRowShowing(QQuickItem *root, const QString &text) {
    if (root->inherits("Quenlark::UnifiedDiffRow") && root->isVisible() && root->property("isLine").toBool()) {
        auto *model = qobject_cast<UnifiedDiffModel *>(root->property("diffModel").value<QObject *>());
        if (model &&
            model->data(model->index(root->property("row").toInt()), UnifiedDiffModel::TextRole).toString() == text)
            return root;
    }
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = lineRowShowing(child, text))
            return found;
    return nullptr;
}

} // namespace

// The landing diff does what every diff view does: a line longer than the
// list scrolls sideways (Right and Left, the wheel), lines are selected with
// the mouse, across its sections too, Ctrl+C, Ctrl+Shift+C and the context
// menu's "Copy" copy them, Ctrl+A takes them all and Escape clears them.
TEST(HostedViews, TheLandingDiffScrollsLongLinesSidewaysAndCopiesItsLines) {
    DemoProject demo;
    const std::string longLine = std::string(20, 'W') + std::string(300, ' ') + std::string(20, 'W');
    const std::string file = "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,2 +1,2 @@\n";
    demo.editState([&](nlohmann::json &state) {
        state["landingDiffs"]["1"] = "Change kxqpmzvt: First\n\n" + file + " one\n+" + longLine + "\n\n\n" +
                                     std::string(72, '-') + "\nChange rqzvnmlo: Second\n\n" + file + "-two\n+three\n";
    });
    LandingsViewModel model(&demo.client);
    Loaded loaded("qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml", &model);
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    ASSERT_TRUE(loaded.waitShows("landings.row.landing-1"));
    loaded.click("landings.row.landing-1");
    ASSERT_TRUE(loaded.waitShows("landings.tab.diff"));
    loaded.click("landings.tab.diff");
    ASSERT_TRUE(loaded.waitShows("landings.diff.chunk.1:Change rqzvnmlo: Second"));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&loaded.view, 5000));
    QQuickItem *list = loaded.item("landings.diff.list");
    QQuickItem *longRow = lineRowShowing(loaded.root, QString::fromStdString(longLine));
    ASSERT_NE(longRow, nullptr);
    const qreal room = list->property("textRoom").toReal();
    ASSERT_GT(room, 1000);

    // Sideways: a horizontal wheel, then Right to the end, Left back.
    const QPoint onLong = longRow->mapToScene(QPointF(400, longRow->height() / 2)).toPoint();
    QWheelEvent wheel(onLong, loaded.view.mapToGlobal(onLong), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&loaded.view, &wheel);
    EXPECT_GT(list->property("textScroll").toReal(), 0);
    list->forceActiveFocus();
    for (int i = 0; i < 80; ++i)
        QTest::keyClick(&loaded.view, Qt::Key_Right);
    EXPECT_EQ(list->property("textScroll").toReal(), room);
    EXPECT_EQ(longRow->property("textScroll").toReal(), room) << "the rows scroll with the list";
    for (int i = 0; i < 200; ++i)
        QTest::keyClick(&loaded.view, Qt::Key_Left);
    EXPECT_EQ(list->property("textScroll").toReal(), 0);

    // A press on the long line, Shift+click on "three" in the next section.
    const auto centre = [](QQuickItem *row) { return row->mapToScene(QPointF(300, row->height() / 2)).toPoint(); };
    QQuickItem *three = lineRowShowing(loaded.root, QStringLiteral("three"));
    ASSERT_NE(three, nullptr);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(&loaded.view, Qt::LeftButton, {}, centre(longRow));
    QTest::mouseClick(&loaded.view, Qt::LeftButton, Qt::ShiftModifier, centre(three));
    EXPECT_TRUE(list->hasActiveFocus());
    QTest::keyClick(&loaded.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), longLine + "\n@@ -1,2 +1,2 @@\ntwo\nthree");

    // Ctrl+A and Ctrl+Shift+C: every line of both sections, no titles.
    QTest::keyClick(&loaded.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&loaded.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "@@ -1,2 +1,2 @@\none\n" + longLine + "\n@@ -1,2 +1,2 @@\ntwo\nthree");
    QTest::keyClick(&loaded.view, Qt::Key_Escape);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(&loaded.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // A right click on a line selects it and offers "Copy".
    QTest::mouseClick(&loaded.view, Qt::RightButton, {}, centre(three));
    QObject *menu = loaded.root->findChild<QObject *>(QStringLiteral("landings.diff.menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("visible").toBool(); }, 5000));
    QQuickItem *copy = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, copy), Q_ARG(int, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copy"));
    EXPECT_TRUE(copy->isEnabled());
    QMetaObject::invokeMethod(copy, "triggered");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("three"));
}
