// Offscreen loads of the palette and the cheat-sheet footer with stand-in
// data: they build, show their entries and answer keys.
#include "foundation/AppSettings.h"
#include "palette/CommandPaletteViewModel.h"
#include "palette/KeyboardShortcutSettings.h"
#include "palette/ShortcutCheatSheetFooterModel.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

QUrl qmlFile(const char *relative) {
    return QUrl::fromLocalFile(QStringLiteral(QUENLARK_QML_DIR "/") + QString::fromLatin1(relative));
}

// Searches the visual tree: delegates of views are visual children only.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(PaletteViewsLoadTest, PaletteShowsEntriesAndTakesKeys) {
    CommandPaletteContext context;
    context.slashCommands = paletteSlashCommands({}, {});
    CommandPaletteViewModel palette;
    palette.setItemsProvider([&](const std::string &text) { return buildCommandPaletteItems(text, context, 120); });
    std::vector<std::string> executed;
    palette.setExecuteHandler([&](const CommandPaletteItem &item, const QString &) { executed.push_back(item.id); });
    palette.setInitialQuery(QStringLiteral("run"));

    QQuickView view;
    view.setInitialProperties({{"palette", QVariant::fromValue(static_cast<QObject *>(&palette))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setSource(qmlFile("palette/CommandPaletteView.qml"));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    for (const char *name :
         {"commandPalette.root", "commandPalette.input", "commandPalette.mode", "commandPalette.item.route-runs"})
        EXPECT_NE(findItem(root, QString::fromLatin1(name)), nullptr) << name;

    auto *input = findItem(root, QStringLiteral("commandPalette.input"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 5000));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(executed, std::vector<std::string>{"route:runs"});

    // Typing goes through the view model; an empty result shows the empty state.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&view, Qt::Key_Z, Qt::NoModifier);
    EXPECT_EQ(palette.query(), QStringLiteral("runzzz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.itemCount() == 0; }, 5000));
    auto *empty = findItem(root, QStringLiteral("commandPalette.empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
}

TEST(PaletteViewsLoadTest, FooterListsBadges) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    ShortcutCheatSheetFooterModel footer(shortcuts, settings);

    QQuickView view;
    view.setInitialProperties({{"footer", QVariant::fromValue(static_cast<QObject *>(&footer))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(2400, 38);
    view.setSource(qmlFile("palette/ShortcutCheatSheetFooter.qml"));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    for (const char *name : {"shortcutFooter", "shortcutFooter.openCheatSheet", "shortcutFooter.item.commandPalette"})
        EXPECT_NE(findItem(root, QString::fromLatin1(name)), nullptr) << name;
}
