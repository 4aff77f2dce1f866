// The changes screen, the version-control dashboard and the diff view loaded
// offscreen over the stand-ins: their named items show what the view models
// hold, the change list walks with the keys, and a dashboard change row opens
// the change. The diff model's two-step split of a long text, and the diff
// view's line selection and copy, and its rows as drawn.

#include "diff/UnifiedDiffModel.h"
#include "vcs/ChangesViewModel.h"
#include "vcs/VCSDashboardViewModel.h"

#include "VcsTestSupport.h"

#include "support/QuickScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Quenlark;
using testsupport::QuickScreen;
using vcstest::DemoProject;

namespace {

// The screens wait long for the stand-ins on a loaded machine.
constexpr int standinTimeoutMs = 20000;

QUrl vcsQml(const char *file) { return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Vcs/") + QString::fromLatin1(file)); }
QUrl diffQml(const char *file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Diff/") + QString::fromLatin1(file));
}

} // namespace

TEST(VcsViews, ChangesScreenShowsTheListDetailAndStatus) {
    DemoProject demo;
    ChangesViewModel model(&demo.client, std::nullopt);
    QuickScreen loaded(&model, vcsQml("ChangesView.qml"), {1200, 800});
    ASSERT_TRUE(loaded.ready()) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("changes.root"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.listLoading(); }, 20000));
    for (const char *name : {"changes.row.kxqpmzvt", "changes.row.vtlnrwoq", "changes.modePicker",
                             "changes.mode.status", "changes.refreshButton", "changes.tab.info", "changes.tab.diff",
                             "changes.bookmarkName", "changes.createBookmark", "changes.repoLine"})
        EXPECT_TRUE(loaded.waitShows(name, standinTimeoutMs)) << name;
    EXPECT_FALSE(loaded.shows("changes.deleteBookmark")); // the working copy has no bookmarks
    EXPECT_EQ(loaded.item("changes.info.id")->property("text").toString(), QStringLiteral("kxqpmzvt"));

    // Down selects the next change, whose bookmark can be deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item("changes.list")->hasActiveFocus(); }, 5000));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    EXPECT_EQ(model.selectedChangeID(), "rqzvnmlo");
    EXPECT_TRUE(loaded.waitShows("changes.deleteBookmark", standinTimeoutMs));

    model.selectDetailTab(QStringLiteral("Diff"));
    EXPECT_TRUE(loaded.waitShows("changes.diff", standinTimeoutMs));
    auto *diff = qobject_cast<QAbstractItemModel *>(loaded.item("changes.diff")->property("model").value<QObject *>());
    ASSERT_NE(diff, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return diff->rowCount() > 2; }, 20000));

    model.selectMode(QStringLiteral("Status"));
    EXPECT_TRUE(loaded.waitShows("changes.statusView", standinTimeoutMs));
    EXPECT_TRUE(loaded.waitShows("changes.statusText", standinTimeoutMs));
    EXPECT_FALSE(loaded.shows("changes.list"));
}

TEST(VcsViews, DashboardShowsTheOverviewAndOpensAChange) {
    DemoProject demo;
    std::vector<std::string> opened;
    VCSDashboardViewModel model(&demo.client, [&](const PelloryChange &change) { opened.push_back(change.changeID); });
    QuickScreen loaded(&model, vcsQml("VCSDashboardView.qml"), {1200, 800});
    ASSERT_TRUE(loaded.ready()) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    for (const char *name :
         {"vcsDashboard.repoName", "vcsDashboard.refresh", "vcsDashboard.tab.Overview", "vcsDashboard.tab.Workflows",
          "vcsDashboard.indicator.openLandings", "vcsDashboard.indicator.openIssues", "vcsDashboard.banner",
          "vcsDashboard.change.rqzvnmlo", "dashboard.landing.landing-1", "dashboard.issue.issue-1",
          "vcsDashboard.section.atAGlance"})
        EXPECT_TRUE(loaded.waitShows(name, standinTimeoutMs)) << name;
    EXPECT_FALSE(loaded.shows("vcsDashboard.change.kxqpmzvt")); // the working copy is no recent change

    loaded.click("vcsDashboard.change.rqzvnmlo");
    EXPECT_EQ(opened, std::vector<std::string>{"rqzvnmlo"});

    // The recent changes walk with the shared list keys and Return opens one.
    QQuickItem *recent = loaded.item("vcsDashboard.recentChanges");
    ASSERT_NE(recent, nullptr);
    const int recentCount = recent->property("count").toInt();
    ASSERT_GT(recentCount, 0);
    recent->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->hasActiveFocus(); }, 5000));
    const std::vector<std::pair<Qt::Key, int>> walk = {{Qt::Key_End, recentCount - 1},
                                                       {Qt::Key_Home, 0},
                                                       {Qt::Key_Down, std::min(1, recentCount - 1)},
                                                       {Qt::Key_Up, 0},
                                                       {Qt::Key_PageDown, std::min(10, recentCount - 1)}};
    for (const auto &[key, row] : walk) {
        QTest::keyClick(&loaded.view, key);
        EXPECT_EQ(recent->property("currentIndex").toInt(), row) << key;
    }
    QTest::keyClick(&loaded.view, Qt::Key_Home);
    QTest::keyClick(&loaded.view, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2u);

    // A tab click gives the tab's list the keyboard: Down and Return open its
    // first change; F5 there loads again.
    loaded.click("vcsDashboard.tab.Changes");
    ASSERT_TRUE(loaded.waitShows("vcsDashboard.list.Changes", standinTimeoutMs));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    QTest::keyClick(&loaded.view, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back(), model.changes().front().changeID);
    const auto generation = model.loadGeneration();
    QTest::keyClick(&loaded.view, Qt::Key_F5);
    EXPECT_EQ(model.loadGeneration(), generation + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));

    model.selectTab(QStringLiteral("Workflows"));
    EXPECT_TRUE(loaded.waitShows("vcsDashboard.workflow.1", standinTimeoutMs));
    model.selectTab(QStringLiteral("Tickets"));
    EXPECT_TRUE(loaded.waitShows("vcsDashboard.placeholder", standinTimeoutMs));
}

TEST(VcsViews, DiffViewDrawsCardsAndTheEmptyText) {
    QuickScreen empty({{"diffText", QString()}}, diffQml("UnifiedDiffView.qml"), {1200, 800});
    ASSERT_TRUE(empty.ready()) << empty.errors().toStdString();
    EXPECT_TRUE(empty.waitShows("vcs.diffView.noChanges", standinTimeoutMs));

    const QString text =
        QStringLiteral("diff --git a/a b/a\n@@ -1 +1 @@\n-x\n+y\ndiff --git a/b b/b\n@@ -1 +1 @@\n-p\n+q\n");
    QuickScreen two({{"diffText", text}}, diffQml("UnifiedDiffView.qml"), {1200, 800});
    ASSERT_TRUE(two.ready()) << two.errors().toStdString();
    auto *model = qobject_cast<UnifiedDiffModel *>(two.root->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(), 1 + 2 * 4); // summary, then a header and three lines per file
    EXPECT_EQ(model->data(model->index(0, 0), UnifiedDiffModel::TextRole).toString(),
              QStringLiteral("2 files changed"));
    EXPECT_FALSE(two.shows("vcs.diffView.noChanges"));
}

namespace {

// `files` files; the first of 399 lines, the others of `hunks` hunks of ten
// lines each. The second file is new, so a split of the first screen's lines,
// which ends right after its "diff" line, still calls it modified.
QString longDiff(int files, int hunks) {
    QString text;
    for (int file = 0; file < files; ++file) {
        text += QStringLiteral("diff --git a/f%1 b/f%1\n").arg(file);
        text += file == 1 ? QStringLiteral("new file mode 100644\n--- /dev/null\n")
                          : QStringLiteral("--- a/f%1\n").arg(file);
        text += QStringLiteral("+++ b/f%1\n").arg(file);
        for (int hunk = 0; hunk < (file == 0 ? 39 : hunks); ++hunk) {
            text += QStringLiteral("@@ -%1,8 +%1,9 @@\n").arg(hunk * 20 + 1);
            for (int i = 0; i < 4; ++i)
                text += QStringLiteral(" keep %1 %2\n").arg(hunk).arg(i);
            text += QStringLiteral("-old %1\n+new %1\n+more %1\n").arg(hunk);
            text += QStringLiteral(" tail %1\n keep\n").arg(hunk);
        }
        if (file == 0)
            text += QStringLiteral("@@ -900,5 +900,5 @@\n a\n b\n c\n d\n e\n");
    }
    return text;
}

// Every role of every row, as the view reads them.
std::vector<QVariantList> rowsOf(const UnifiedDiffModel &model) {
    std::vector<QVariantList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QVariantList row;
        for (int role = UnifiedDiffModel::KindRole; role <= UnifiedDiffModel::SelectedRole; ++role)
            row << model.data(model.index(r), role);
        rows.push_back(row);
    }
    return rows;
}

// The rows a text must give: a summary, then per section its header and lines.
struct ExpectedRow {
    QString kind, text, status;
    int additions = 0;
    bool lastInCard = false;
};
std::vector<ExpectedRow> expectedRows(const QString &text) {
    const auto sections = buildDiffFileSections(text.toStdString());
    std::vector<ExpectedRow> rows;
    int additions = 0;
    for (const auto &section : sections)
        additions += section.additions();
    rows.push_back({"summary", QString::fromStdString(diffSummaryText(sections.size())), "", additions, false});
    for (const auto &section : sections) {
        rows.push_back({"header", QString::fromStdString(section.fileName), diffFileStatusRawValue(section.status),
                        section.additions(), section.lines.empty()});
        for (std::size_t l = 0; l < section.lines.size(); ++l)
            rows.push_back(
                {"line", QString::fromStdString(section.lines[l].text), "", 0, l + 1 == section.lines.size()});
    }
    return rows;
}

void expectRows(const UnifiedDiffModel &model, const QString &text) {
    const auto expected = expectedRows(text);
    ASSERT_EQ(model.rowCount(), int(expected.size()));
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto role = [&](int role) { return model.data(model.index(r), role); };
        SCOPED_TRACE(r);
        EXPECT_EQ(role(UnifiedDiffModel::KindRole).toString(), expected[r].kind);
        EXPECT_EQ(role(UnifiedDiffModel::TextRole).toString(), expected[r].text);
        EXPECT_EQ(role(UnifiedDiffModel::StatusRole).toString(), expected[r].status);
        EXPECT_EQ(role(UnifiedDiffModel::AdditionsRole).toInt(), expected[r].additions);
        EXPECT_EQ(role(UnifiedDiffModel::LastInCardRole).toBool(), expected[r].lastInCard);
    }
}

} // namespace

TEST(VcsViews, LongDiffShowsItsFirstLinesAtOnceAndGrowsToTheWholeSplit) {
    const QString text = longDiff(40, 30);
    ASSERT_GT(text.count(u'\n'), qsizetype(UnifiedDiffModel::firstScreenLines) * 10);
    UnifiedDiffModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setDiffText(text);
    ASSERT_TRUE(model.splitting());
    const int first = model.rowCount();
    EXPECT_EQ(model.data(model.index(first - 1), UnifiedDiffModel::StatusRole).toString(), QStringLiteral("M"));
    EXPECT_GT(first, 40);
    EXPECT_LE(first, int(UnifiedDiffModel::firstScreenLines) + 2);
    EXPECT_FALSE(model.empty());
    EXPECT_EQ(model.data(model.index(0), UnifiedDiffModel::KindRole).toString(), QStringLiteral("summary"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.splitting(); }, standinTimeoutMs));
    expectRows(model, text);
    EXPECT_EQ(model.data(model.index(first - 1), UnifiedDiffModel::StatusRole).toString(), QStringLiteral("A"));
    // The first rows stayed in place; the rest came after them, and the
    // first ones were told their counts changed.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), first);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), first - 1);

    // A short text is split at once; an equal one changes nothing.
    const auto whole = rowsOf(model);
    model.setDiffText(text);
    EXPECT_EQ(rowsOf(model), whole);
    model.setDiffText(longDiff(1, 0));
    EXPECT_FALSE(model.splitting());
    expectRows(model, longDiff(1, 0));
}

TEST(VcsViews, ANewerDiffTextWinsOverAnOlderSplitStillRunning) {
    UnifiedDiffModel model;
    const QString older = longDiff(300, 30);
    const QString newer = longDiff(3, 30);
    model.setDiffText(older);
    model.setDiffText(newer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.splitting(); }, standinTimeoutMs));
    // Let the older split end and hand its result over too.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTest::qWait(0);
    expectRows(model, newer);
    EXPECT_FALSE(model.splitting());

    // Blank texts and a text set while a split runs leave no stale rows.
    model.setDiffText(older);
    model.setDiffText(QString());
    EXPECT_TRUE(model.empty());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.empty());
}

namespace {
bool sameColourAs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12;
}
} // namespace

TEST(VcsViews, DiffLinesAreSelectedWithTheMouseAndCopied) {
    const QString text = QStringLiteral("diff --git a/a b/a\n@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n"
                                        "diff --git a/b b/b\n@@ -1 +1 @@\n-p\n+q\n");
    QuickScreen screen({{"diffText", text}}, diffQml("UnifiedDiffView.qml"), {900, 600});
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    auto *model = qobject_cast<UnifiedDiffModel *>(screen.root->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&screen.view, 5000));
    // Rows: the summary (40), the card header (34), then lines of 17.
    const auto lineAt = [](int line) { return QPoint(300, 40 + 34 + 17 * line + 8); };
    QGuiApplication::clipboard()->clear();

    // Press on "one", drag to "-two" and "+TWO".
    QTest::mousePress(&screen.view, Qt::LeftButton, {}, lineAt(1));
    QTest::mouseMove(&screen.view, lineAt(2));
    QTest::mouseMove(&screen.view, lineAt(3));
    QTest::mouseRelease(&screen.view, Qt::LeftButton, {}, lineAt(3));
    EXPECT_TRUE(model->hasSelection());
    EXPECT_TRUE(screen.root->hasActiveFocus());
    EXPECT_TRUE(model->data(model->index(5), UnifiedDiffModel::SelectedRole).toBool());
    EXPECT_FALSE(model->data(model->index(6), UnifiedDiffModel::SelectedRole).toBool());
    screen.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\nTWO"));

    // Shift+click extends from the anchor across the next card's header.
    QTest::mouseClick(&screen.view, Qt::LeftButton, Qt::ShiftModifier, lineAt(1) + QPoint(0, 17 * 4 + 16 + 34));
    screen.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\nTWO\nthree\n@@ -1 +1 @@"));

    // Ctrl+A takes every line, the hunks' headers with them; Escape clears.
    screen.key(Qt::Key_A, Qt::ControlModifier);
    screen.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("@@ -1,3 +1,3 @@\none\ntwo\nTWO\nthree\n@@ -1 +1 @@\np\nq"));
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(model->hasSelection());
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    screen.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A line longer than the view: its text scrolls sideways (Right, a
// horizontal wheel) until its end shows, the numbers staying in place; the
// selection is copied by Ctrl+Shift+C too.
TEST(VcsViews, LongLinesScrollSidewaysAndCopyWithCtrlShiftC) {
    const QString longLine = QString(20, u'W') + QString(300, u' ') + QString(20, u'W');
    const QString text = QStringLiteral("diff --git a/a b/a\n@@ -1,2 +1,2 @@\n one\n+") + longLine + u'\n';
    QuickScreen screen({{"diffText", text}}, diffQml("UnifiedDiffView.qml"), {900, 400});
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    screen.view.setColor(Qt::black);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&screen.view, 5000));
    const int top = 40 + 34 + 17 * 2 + 2;
    const auto inkIn = [&](const QImage &image, int left, int right) {
        for (int x = left; x < right; ++x)
            for (int y = top; y < top + 13; ++y)
                if (!sameColourAs(image.pixel(x, y), image.pixel(700, top - 1)))
                    return true;
        return false;
    };
    QImage image = screen.view.grabWindow();
    EXPECT_TRUE(inkIn(image, 111, 140)) << "the first Ws";
    const qreal room = screen.root->property("textRoom").toReal();
    ASSERT_GT(room, 1000);

    // A horizontal wheel moves the text; Right takes it the rest of the way.
    QWheelEvent wheel(QPointF(400, top), screen.view.mapToGlobal(QPoint(400, top)), QPoint(), QPoint(-240, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&screen.view, &wheel);
    EXPECT_GT(screen.root->property("textScroll").toReal(), 0);
    screen.root->forceActiveFocus();
    for (int i = 0; i < 80; ++i)
        screen.key(Qt::Key_Right);
    EXPECT_EQ(screen.root->property("textScroll").toReal(), room);
    image = screen.view.grabWindow();
    EXPECT_FALSE(inkIn(image, 111, 400)) << "spaces before the last Ws";
    EXPECT_TRUE(inkIn(image, 700, 875)) << "the last Ws";
    EXPECT_TRUE(inkIn(image, 17, 97)) << "the line numbers stay";
    for (int i = 0; i < 200; ++i)
        screen.key(Qt::Key_Left);
    EXPECT_EQ(screen.root->property("textScroll").toReal(), 0);

    auto *model = qobject_cast<UnifiedDiffModel *>(screen.root->property("model").value<QObject *>());
    model->selectRow(4, false); // the summary, the header, the hunk, " one", then the long line
    QGuiApplication::clipboard()->clear();
    screen.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longLine);
}

namespace {

bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12;
}
bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 6 && qGreen(c) > 10; }
bool reddish(QRgb c) { return qRed(c) > qGreen(c) + 6 && qRed(c) > 15; }
bool bluish(QRgb c) { return qBlue(c) > qRed(c) + 6; }
constexpr QRgb black = qRgb(0, 0, 0);

// The rightmost x in [left, right) of rows [top, top + height) unlike black, or -1.
int rightmostInk(const QImage &image, int left, int right, int top, int height) {
    for (int x = right - 1; x >= left; --x)
        for (int y = top; y < top + height; ++y)
            if (!sameColour(image.pixel(x, y), black))
                return x;
    return -1;
}

} // namespace

// Each row is drawn by one item: read back over black, its kind's fill, the
// card's borders and rounded bottom, the gap after a card, a long line cut
// before the card's edge, the selection's tint coming and going, and rows
// reused far down the list drawing their new line.
TEST(VcsViews, DiffRowsDrawTheirKindsAndFollowTheSelectionAndTheScroll) {
    const QString text = QStringLiteral("diff --git a/a b/a\n@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n ") +
                         QString(200, u'W') + QStringLiteral("\ndiff --git a/b b/b\n@@ -1 +1 @@\n-p\n+q\n");
    QuickScreen screen({{"diffText", text}}, diffQml("UnifiedDiffView.qml"), {900, 400});
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    screen.view.setColor(Qt::black);
    auto *model = qobject_cast<UnifiedDiffModel *>(screen.root->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    // Rows: the summary (40), the card header (34), then lines of 17; a card's
    // last line has 16 below it.
    const auto lineTop = [](int line) { return 40 + 34 + 17 * line; };
    const auto fillAt = [&](const QImage &image, int line) { return image.pixel(700, lineTop(line) + 8); };
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&screen.view, 5000));

    QImage image = screen.view.grabWindow();
    ASSERT_EQ(image.width(), 900);
    EXPECT_TRUE(bluish(fillAt(image, 0))) << "hunk";
    EXPECT_TRUE(sameColour(fillAt(image, 1), black)) << "context";
    EXPECT_TRUE(reddish(fillAt(image, 2))) << "deletion";
    EXPECT_TRUE(greenish(fillAt(image, 3))) << "addition";
    // The line numbers and the text are drawn; nothing left of the card.
    EXPECT_GE(rightmostInk(image, 17, 97, lineTop(1) + 2, 13), 60);
    EXPECT_GE(rightmostInk(image, 111, 200, lineTop(1) + 2, 13), 111);
    EXPECT_EQ(rightmostInk(image, 0, 16, lineTop(0), 17 * 5), -1);
    // The card's side borders, and its last line's rounded bottom corners.
    for (const int x : {16, 900 - 17}) {
        EXPECT_FALSE(sameColour(image.pixel(x, lineTop(1) + 8), black)) << x;
        EXPECT_FALSE(sameColour(image.pixel(x, lineTop(4) + 2), black)) << x;
        EXPECT_TRUE(sameColour(image.pixel(x, lineTop(4) + 16), black)) << x;
    }
    // The long line ends before the card's right padding; then the gap, then
    // the next card's header (the badge's tint) and its lines.
    const int longEnd = rightmostInk(image, 111, 880, lineTop(4) + 2, 13);
    EXPECT_GT(longEnd, 900 - 25 - 30);
    EXPECT_LE(longEnd, 900 - 25);
    EXPECT_EQ(rightmostInk(image, 0, 900, lineTop(5), 16), -1);
    EXPECT_TRUE(bluish(image.pixel(30, lineTop(5) + 16 + 10)));
    EXPECT_TRUE(reddish(image.pixel(700, lineTop(5) + 16 + 34 + 17 + 8)));

    // Selecting the addition tints it; clearing brings its fill back.
    const QRgb added = fillAt(image, 3);
    model->selectRow(5, false);
    image = screen.view.grabWindow();
    EXPECT_FALSE(sameColour(fillAt(image, 3), added));
    EXPECT_TRUE(greenish(fillAt(image, 3)));
    EXPECT_TRUE(reddish(fillAt(image, 2)));
    model->clearSelection();
    image = screen.view.grabWindow();
    EXPECT_TRUE(sameColour(fillAt(image, 3), added));

    // Far down a long card the reused rows draw the lines now under them.
    QString many = QStringLiteral("diff --git a/c b/c\n");
    for (int hunk = 0; hunk < 120; ++hunk)
        many += QStringLiteral("@@ -%1,2 +%1,2 @@\n keep\n-old\n+new\n").arg(hunk * 10 + 1);
    screen.root->setProperty("diffText", many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->splitting(); }, standinTimeoutMs));
    for (const int hunk : {30, 90}) {
        // The hunk's row (after the summary and the header) at the top.
        QMetaObject::invokeMethod(screen.root, "positionViewAtIndex", Q_ARG(int, 2 + 4 * hunk), Q_ARG(int, 0));
        image = screen.view.grabWindow();
        EXPECT_TRUE(bluish(image.pixel(700, 8))) << hunk;
        EXPECT_TRUE(sameColour(image.pixel(700, 17 + 8), black)) << hunk;
        EXPECT_TRUE(reddish(image.pixel(700, 34 + 8))) << hunk;
        EXPECT_TRUE(greenish(image.pixel(700, 51 + 8))) << hunk;
    }
}
