// The changes screen, the version-control dashboard and the diff view loaded
// offscreen over the stand-ins: their named items show what the view models
// hold, the change list walks with the keys, and a dashboard change row opens
// the change.

#include "vcs/ChangesViewModel.h"
#include "vcs/UnifiedDiffModel.h"
#include "vcs/VCSDashboardViewModel.h"

#include "VcsTestSupport.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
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

    Loaded(const char *source, const QVariantMap &properties, QSize size = {1200, 800}) {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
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
};

} // namespace

TEST(VcsViews, ChangesScreenShowsTheListDetailAndStatus) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    Loaded loaded("qrc:/qt/qml/Quenlark/Vcs/ChangesView.qml", {{"viewModel", QVariant::fromValue(&model)}});
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("changes.root"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.listLoading(); }, 20000));
    for (const char *name : {"changes.row.kxqpmzvt", "changes.row.vtlnrwoq", "changes.modePicker",
                             "changes.mode.status", "changes.refreshButton", "changes.tab.info", "changes.tab.diff",
                             "changes.bookmarkName", "changes.createBookmark", "changes.repoLine"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;
    EXPECT_FALSE(loaded.shows("changes.deleteBookmark")); // the working copy has no bookmarks
    EXPECT_EQ(loaded.item("changes.info.id")->property("text").toString(), QStringLiteral("kxqpmzvt"));

    // Down selects the next change, whose bookmark can be deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item("changes.list")->hasActiveFocus(); }, 5000));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    EXPECT_EQ(model.selectedChangeID(), "rqzvnmlo");
    EXPECT_TRUE(loaded.waitShows("changes.deleteBookmark"));

    model.selectDetailTab(QStringLiteral("Diff"));
    EXPECT_TRUE(loaded.waitShows("changes.diff"));
    auto *diff = qobject_cast<QAbstractItemModel *>(loaded.item("changes.diff")->property("model").value<QObject *>());
    ASSERT_NE(diff, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return diff->rowCount() > 2; }, 20000));

    model.selectMode(QStringLiteral("Status"));
    EXPECT_TRUE(loaded.waitShows("changes.statusView"));
    EXPECT_TRUE(loaded.waitShows("changes.statusText"));
    EXPECT_FALSE(loaded.shows("changes.list"));
}

TEST(VcsViews, DashboardShowsTheOverviewAndOpensAChange) {
    DemoProject demo;
    std::vector<std::string> opened;
    VCSDashboardViewModel model(&demo.client, [&](const PelloryChange &change) { opened.push_back(change.changeID); });
    Loaded loaded("qrc:/qt/qml/Quenlark/Vcs/VCSDashboardView.qml", {{"viewModel", QVariant::fromValue(&model)}});
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    for (const char *name :
         {"vcsDashboard.repoName", "vcsDashboard.refresh", "vcsDashboard.tab.Overview", "vcsDashboard.tab.Workflows",
          "vcsDashboard.indicator.openLandings", "vcsDashboard.indicator.openIssues", "vcsDashboard.banner",
          "vcsDashboard.change.rqzvnmlo", "dashboard.landing.landing-1", "dashboard.issue.issue-1",
          "vcsDashboard.section.atAGlance"})
        EXPECT_TRUE(loaded.waitShows(name)) << name;
    EXPECT_FALSE(loaded.shows("vcsDashboard.change.kxqpmzvt")); // the working copy is no recent change

    ASSERT_TRUE(QQuickTest::qWaitForPolish(&loaded.view, 5000));
    QQuickItem *row = loaded.item("vcsDashboard.change.rqzvnmlo");
    QTest::mouseClick(&loaded.view, Qt::LeftButton, {}, row->mapToScene({5, 5}).toPoint());
    EXPECT_EQ(opened, std::vector<std::string>{"rqzvnmlo"});

    model.selectTab(QStringLiteral("Workflows"));
    EXPECT_TRUE(loaded.waitShows("vcsDashboard.workflow.1"));
    model.selectTab(QStringLiteral("Tickets"));
    EXPECT_TRUE(loaded.waitShows("vcsDashboard.placeholder"));
}

TEST(VcsViews, DiffViewDrawsCardsAndTheEmptyText) {
    Loaded empty("qrc:/qt/qml/Quenlark/Vcs/UnifiedDiffView.qml", {{"diffText", QString()}});
    ASSERT_NE(empty.root, nullptr) << empty.errors().toStdString();
    EXPECT_TRUE(empty.waitShows("vcs.diffView.noChanges"));

    const QString text =
        QStringLiteral("diff --git a/a b/a\n@@ -1 +1 @@\n-x\n+y\ndiff --git a/b b/b\n@@ -1 +1 @@\n-p\n+q\n");
    Loaded two("qrc:/qt/qml/Quenlark/Vcs/UnifiedDiffView.qml", {{"diffText", text}});
    ASSERT_NE(two.root, nullptr) << two.errors().toStdString();
    auto *model = qobject_cast<UnifiedDiffModel *>(two.root->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(), 1 + 2 * 4); // summary, then a header and three lines per file
    EXPECT_EQ(model->data(model->index(0, 0), UnifiedDiffModel::TextRole).toString(),
              QStringLiteral("2 files changed"));
    EXPECT_FALSE(two.shows("vcs.diffView.noChanges"));
}
