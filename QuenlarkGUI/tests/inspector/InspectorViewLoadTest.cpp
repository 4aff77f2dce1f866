// The transcript and diff tabs loaded offscreen over fixtures: each builds,
// its named items are there, engine text shows as characters, and the
// larger diff window opens at its size.

#include "InspectorTestSupport.h"

#include "inspector/DiffTabController.h"
#include "inspector/LogsTabController.h"
#include "support/QuickScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <sstream>

using namespace Quenlark;
using namespace inspectortest;

namespace {

bool showsText(QQuickItem *root, const QString &text) {
    if (root->property("text").toString() == text)
        return true;
    for (QQuickItem *child : root->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

// A tab's view (a file of Quenlark.Inspector) over its controller, 900 x 700.
struct LoadedView : testsupport::QuickScreen {
    LoadedView(QObject *controller, const char *file)
        : QuickScreen({{QStringLiteral("controller"), QVariant::fromValue(controller)}},
                      QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Inspector/") + QString::fromLatin1(file)),
                      QSize(900, 700)) {}
};

std::string fixture(const std::string &name) {
    std::ifstream in(std::string(QUENLARK_DIFF_FIXTURES) + "/" + name + ".diff", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(InspectorViews, LogsTabShowsTheNodesBlocks) {
    StoreFixture s;
    auto stream = std::make_shared<FakeStreamProvider>();
    LogsTabController controller(&s.store, stream, std::make_shared<FakeHistoryProvider>(),
                                 std::make_shared<RecordingPasteboard>(), nullptr);
    s.store.selectNode(2);
    LoadedView view(&controller, "LogsTab.qml");
    ASSERT_NE(view.root, nullptr) << view.errors().toStdString();
    ASSERT_EQ(stream->requested.size(), 1u);
    EXPECT_TRUE(view.item("logs.empty")->isVisible());

    json assistant =
        chatBlock("run:1/a b", "review", "assistant", "Here is &lt;img src=x&gt;:\n```python\nprint(1)\n```\ndone");
    assistant["timestampMs"] = 1700000000000;
    stream->send(assistant);
    stream->send(chatBlock("2", "review", "tool_call", "{\"tool\":\"grep\"}"));
    WAIT_FOR(view.item("logs.block.run-1-a-b") != nullptr);
    for (const char *name :
         {"inspector.logs", "logs.followToggle", "logs.noiseToggle", "logs.privacyToggle", "logs.search.container",
          "logs.search", "logs.copyTranscript", "logs.streamingIndicator", "logs.block.role.assistant",
          "logs.block.role.tool_call", "logs.block.code", "logs.block.2"})
        ASSERT_NE(view.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(view.item("logs.streamingIndicator")->isVisible());
    // Entities decoded, then shown as characters, never as markup.
    EXPECT_TRUE(showsText(view.root, QStringLiteral("Here is <img src=x>:")));

    // A search that matches nothing shows its own empty state.
    controller.model()->setTranscriptSearchQuery(QStringLiteral("nothing like this"));
    WAIT_FOR(view.item("logs.search.empty") != nullptr && view.item("logs.search.empty")->isVisible());
    EXPECT_TRUE(view.item("logs.search.count")->isVisible());
}

// The expand control grows the block's text over 0.15 s (and collapsing shrinks it), and the
// scroll to the end of the list runs over 0.15 s: neither jumps at the press.
TEST(InspectorViews, LogsTabAnimatesExpandingAndTheScrollToTheEnd) {
    StoreFixture s;
    auto stream = std::make_shared<FakeStreamProvider>();
    LogsTabController controller(&s.store, stream, std::make_shared<FakeHistoryProvider>(),
                                 std::make_shared<RecordingPasteboard>(), nullptr);
    s.store.selectNode(2);
    LoadedView view(&controller, "LogsTab.qml");
    ASSERT_NE(view.root, nullptr) << view.errors().toStdString();
    for (int i = 0; i < 30; ++i)
        stream->send(chatBlock("short-" + std::to_string(i), "review", "tool_call", "step " + std::to_string(i)));
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += "line " + std::to_string(i) + "\n";
    stream->send(chatBlock("long", "review", "assistant", lines));
    QQuickItem *list = view.item("logs.scroll");
    ASSERT_NE(list, nullptr);
    // Following: the list ends at the long block.
    WAIT_FOR(view.item("logs.block.long") != nullptr && list->property("atYEnd").toBool());

    QQuickItem *card = view.item("logs.block.long")->parentItem();
    const auto segmentOf = [](QQuickItem *root) {
        std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *item) -> QQuickItem * {
            if (item->property("lineLimit").isValid() && item->property("limited").isValid())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = search(child))
                    return found;
            return nullptr;
        };
        return search(root);
    };
    QQuickItem *segment = segmentOf(card);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->property("limited").toBool());
    // The height the text asks for (its row follows once laid out).
    const qreal collapsed = segment->implicitHeight();
    QQuickItem *field = segment->childItems().value(0);
    ASSERT_NE(field, nullptr);
    const qreal whole = field->property("contentHeight").toReal();
    ASSERT_GT(whole, collapsed + 100);

    QMetaObject::invokeMethod(card, "toggleExpanded");
    EXPECT_TRUE(card->property("isExpanded").toBool());
    EXPECT_EQ(segment->implicitHeight(), collapsed) << "the text jumped open";
    // (Until the animation's end: its last steps come within a fraction of a point.)
    WAIT_FOR(qAbs(segment->implicitHeight() - whole) < 1e-3 && qAbs(segment->height() - whole) < 1e-3);
    QMetaObject::invokeMethod(card, "toggleExpanded");
    EXPECT_NEAR(segment->implicitHeight(), whole, 1e-3) << "the text jumped closed";
    WAIT_FOR(qAbs(segment->implicitHeight() - collapsed) < 1e-3);

    // Not following, at the top (once a scroll asked for before has run: it was asked before
    // this timer started, and runs for less); a scroll to the end starts where the list is
    // and arrives.
    controller.model()->setFollowToBottom(false);
    bool settled = false;
    QTimer::singleShot(500, [&settled] { settled = true; });
    WAIT_FOR(settled);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    const qreal top = list->property("contentY").toReal();
    QMetaObject::invokeMethod(list, "scrollToEnd");
    EXPECT_EQ(list->property("contentY").toReal(), top) << "the list jumped to the end";
    WAIT_FOR(list->property("atYEnd").toBool());
    // Following turned on again scrolls there from the top the same way.
    controller.model()->setFollowToBottom(false);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_FALSE(list->property("atYEnd").toBool());
    controller.model()->setFollowToBottom(true);
    WAIT_FOR(list->property("atYEnd").toBool());
}

TEST(InspectorViews, DiffTabShowsCardsAndOpensTheLargerWindow) {
    StoreFixture s;
    auto fetcher = std::make_shared<FakeDiffFetcher>();
    NodeDiffBundle bundle;
    auto patch = [](std::string path, NodeDiffPatch::Operation op, std::string diff) {
        NodeDiffPatch p;
        p.path = std::move(path);
        p.operation = op;
        p.diff = std::move(diff);
        return p;
    };
    bundle.patches.push_back(patch("scripts/deploy.sh", NodeDiffPatch::Operation::modify, fixture("mode-change")));
    bundle.patches.push_back(patch("docs/legacy.md", NodeDiffPatch::Operation::remove, fixture("deleted-file")));
    bundle.patches.push_back(patch("data/scores.csv", NodeDiffPatch::Operation::modify, fixture("long-file")));
    NodeDiffPatch logo = patch("assets/logo.png", NodeDiffPatch::Operation::add, "Binary files differ\n");
    logo.binaryContent = std::string(2732, 'A'); // 2,049 bytes in base64
    bundle.patches.push_back(logo);
    fetcher->replies.push_back({bundle});
    DiffTabController controller(&s.store, fetcher);
    s.store.selectNode(2);
    LoadedView view(&controller, "NodeDiffTab.qml");
    ASSERT_NE(view.root, nullptr) << view.errors().toStdString();
    WAIT_FOR(view.item("diffTab.fileList") != nullptr && view.item("diffTab.fileList")->isVisible());
    for (const char *name :
         {"diffTab.root", "diffTab.expand", "diffTab.fileButton.scripts_deploy_sh",
          "diffFile.section.scripts_deploy_sh", "diffFile.toggle.data_scores_csv", "diffFile.status.docs_legacy_md",
          "diffFile.binaryBadge.assets_logo_png", "diffFile.expandRemaining.data_scores_csv"})
        ASSERT_NE(view.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(view.item("diffFile.expandRemaining.data_scores_csv")->isVisible());
    EXPECT_TRUE(showsText(view.root, QStringLiteral("old mode 100644")));
    EXPECT_TRUE(showsText(view.root, QStringLiteral("Expand remaining 1770 lines")));
    // The fourth card starts closed: its binary note is not built.
    EXPECT_FALSE(showsText(view.root, QStringLiteral("Binary file (2 KB)")));

    controller.setModalPresented(true);
    QQuickWindow *modal = nullptr;
    WAIT_FOR((modal = view.root->findChild<QQuickWindow *>()) != nullptr && modal->isVisible());
    EXPECT_EQ(modal->size(), QSize(1200, 800));
    EXPECT_EQ(modal->minimumSize(), QSize(900, 600));
    ASSERT_NE(testsupport::findItem(modal->contentItem(), "diffTab.modal"), nullptr);
    ASSERT_NE(testsupport::findItem(modal->contentItem(), "diffFile.section.docs_legacy_md"), nullptr);
    // Escape on the window's content closes it like Done.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(testsupport::findItem(modal->contentItem(), "diffTab.modal"), &escape);
    WAIT_FOR(!controller.modalPresented());
}

// A changed line far wider than the card scrolls sideways to its end, and
// part of it selected with the mouse is copied by Ctrl+Shift+C.
TEST(InspectorViews, DiffLinesScrollSidewaysAndCopyTheirSelection) {
    StoreFixture s;
    auto fetcher = std::make_shared<FakeDiffFetcher>();
    const std::string longLine = "{\"scores\":[" + std::string(600, '7') + "],\"end\":true}";
    NodeDiffPatch p;
    p.path = "data/scores.json";
    p.operation = NodeDiffPatch::Operation::modify;
    p.diff = "diff --git a/data/scores.json b/data/scores.json\n--- a/data/scores.json\n+++ b/data/scores.json\n"
             "@@ -1,1 +1,1 @@ " +
             std::string(300, 'h') + "\n-{}\n+" + longLine + "\n";
    NodeDiffBundle bundle;
    bundle.patches.push_back(p);
    fetcher->replies.push_back({bundle});
    DiffTabController controller(&s.store, fetcher);
    s.store.selectNode(2);
    LoadedView view(&controller, "NodeDiffTab.qml");
    ASSERT_NE(view.root, nullptr) << view.errors().toStdString();
    WAIT_FOR(view.item("diffHunk.headerScroll") != nullptr);
    QQuickItem *header = view.item("diffHunk.headerScroll");
    EXPECT_GT(header->property("contentWidth").toReal(), header->width() + 100);

    // Lines are plain texts until the pointer comes over them.
    const auto lineNamed = [&](const char *name) {
        QQuickItem *found = nullptr;
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String(name) &&
                item->property("text").toString() == QString::fromStdString(longLine))
                found = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(view.root);
        return found;
    };
    QQuickItem *plain = lineNamed("diffHunk.linePlain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(lineNamed("diffHunk.lineText"), nullptr);
    QTest::mouseMove(&view.view, plain->mapToScene({40, plain->height() / 2}).toPoint());
    QQuickItem *added = nullptr;
    WAIT_FOR((added = lineNamed("diffHunk.lineText")) != nullptr);
    QQuickItem *scroller = added->parentItem()->parentItem();
    const qreal room = scroller->property("contentWidth").toReal() - scroller->width();
    ASSERT_GT(room, 100);
    EXPECT_LE(scroller->mapToScene({scroller->width(), 0}).x(), view.root->width());
    // Sideways to the end of the line: its last characters come into the card.
    scroller->setProperty("contentX", room);
    const QPointF end = added->mapToItem(scroller, {added->width(), 0});
    EXPECT_LE(end.x(), scroller->width() + 1);

    // A drag across part of the visible text selects it; Ctrl+Shift+C copies it.
    QGuiApplication::clipboard()->clear();
    const QPointF from = scroller->mapToScene({20, scroller->height() / 2});
    const QPointF to = scroller->mapToScene({200, scroller->height() / 2});
    QTest::mousePress(&view.view, Qt::LeftButton, {}, from.toPoint());
    for (int x = int(from.x()); x <= int(to.x()); x += 20)
        QTest::mouseMove(&view.view, QPoint(x, int(from.y())));
    QTest::mouseRelease(&view.view, Qt::LeftButton, {}, to.toPoint());
    const QString selected = added->property("selectedText").toString();
    ASSERT_GT(selected.size(), 10);
    EXPECT_TRUE(QString::fromStdString(longLine).contains(selected));
    EXPECT_TRUE(added->hasActiveFocus());
    QTest::keyClick(&view.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
}

TEST(InspectorViews, DiffTabIsUnavailableForANodeWithoutTask) {
    StoreFixture s;
    auto fetcher = std::make_shared<FakeDiffFetcher>();
    DiffTabController controller(&s.store, fetcher);
    s.store.selectNode(3);
    LoadedView view(&controller, "NodeDiffTab.qml");
    ASSERT_NE(view.root, nullptr) << view.errors().toStdString();
    EXPECT_TRUE(view.item("diffTab.unavailable")->isVisible());
    EXPECT_FALSE(view.item("diffTab.expand")->isVisible());
    EXPECT_TRUE(fetcher->requests.empty());
}
