// Offscreen loads of the palette, the cheat-sheet footer and the cheat sheet
// with stand-in data: they build, show their entries and answer keys.
#include "commands/KeyboardShortcutSettings.h"
#include "commands/ShortcutCheatSheetFooterModel.h"
#include "commands/ShortcutCheatSheetModel.h"
#include "foundation/AppSettings.h"
#include "palette/CommandPaletteViewModel.h"
#include "palette/MarkdownFilePicker.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// The relative path is joined to the QML directory given at build time, so views load from files
// on disk and must be named from that directory, without a leading slash.
QUrl qmlFile(const char *relative) {
    return QUrl::fromLocalFile(QString::fromUtf8(QUENLARK_QML_DIR) + QStringLiteral("/") +
                               QString::fromLatin1(relative));
}

// Searches the visual tree: delegates of views are visual children only.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    // The search goes depth first and tests an item before its children, so with duplicate names
    // the first one met wins. The root can match too.
    if (root->objectName() == name)
        return root;
    // QObject::findChild would follow object ownership and can miss items that a view creates,
    // hence the walk over childItems(). A delegate the view has not created yet is not found
    // either.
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
    // The provider reads the context by reference at the time it is called, so the context is
    // declared before the palette and outlives it.
    palette.setItemsProvider([&](const std::string &text) { return buildCommandPaletteItems(text, context, 120); });
    std::vector<std::string> executed;
    palette.setExecuteHandler([&](const CommandPaletteItem &item, const QString &) { executed.push_back(item.id); });
    // The query is set before the view loads, so the entries checked below are those for "run"
    // without a key having been typed.
    palette.setInitialQuery(QStringLiteral("run"));

    QQuickView view;
    // Initial properties have to be set before setSource(), which creates the root object. The
    // cast makes the variant hold a plain QObject pointer, which QML can bind to.
    view.setInitialProperties({{"palette", QVariant::fromValue(static_cast<QObject *>(&palette))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setSource(qmlFile("palette/CommandPaletteView.qml"));
    // A local file loads synchronously, so the status is final here. The test stops on an error
    // because rootObject() would be null and the search below dereferences it.
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    // Object names use a hyphen where the item id has a colon: the entry "route:runs" appears as
    // "commandPalette.item.route-runs".
    for (const char *name :
         {"commandPalette.root", "commandPalette.input", "commandPalette.mode", "commandPalette.item.route-runs"})
        EXPECT_NE(findItem(root, QString::fromLatin1(name)), nullptr) << name;

    auto *input = findItem(root, QStringLiteral("commandPalette.input"));
    // Focus arrives through the event loop, and key events go to the focused item, so a Return
    // sent earlier could be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 5000));
    QTest::keyClick(&view, Qt::Key_Return);
    // Return without an arrow key runs the entry that is already selected, and comparing the whole
    // vector also shows that it ran once.
    EXPECT_EQ(executed, std::vector<std::string>{"route:runs"});

    // Typing goes through the view model; an empty result shows the empty state.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&view, Qt::Key_Z, Qt::NoModifier);
    // Running an entry left the text in place, so three typed letters extend "run" to "runzzz"
    // rather than starting a new query.
    EXPECT_EQ(palette.query(), QStringLiteral("runzzz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.itemCount() == 0; }, 5000));
    auto *empty = findItem(root, QStringLiteral("commandPalette.empty"));
    ASSERT_NE(empty, nullptr);
    // isVisible() is the effective state: it is false if a parent is hidden, even when the item
    // itself is not.
    EXPECT_TRUE(empty->isVisible());
}

TEST(PaletteViewsLoadTest, FooterListsBadges) {
    QTemporaryDir dir;
    // The settings file lies in a temporary directory, so the test neither reads nor changes the
    // user's shortcuts. Settings, shortcuts and footer are built on one another and are destroyed
    // in reverse order.
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    ShortcutCheatSheetFooterModel footer(shortcuts, settings);

    QQuickView view;
    view.setInitialProperties({{"footer", QVariant::fromValue(static_cast<QObject *>(&footer))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The strip starts wide enough for the badges to sit on one line, whose height is 1 * 32 - 10
    // + 16 = 38.
    view.resize(2400, 38);
    view.setSource(qmlFile("commands/ShortcutCheatSheetFooter.qml"));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    for (const char *name : {"shortcutFooter", "shortcutFooter.openCheatSheet", "shortcutFooter.item.commandPalette"})
        EXPECT_NE(findItem(root, QString::fromLatin1(name)), nullptr) << name;

    // In a narrow window the badges wrap: none runs past the strip's edge,
    // the bar grows by whole lines up to three and scrolls the rest.
    view.resize(900, 38);
    QQuickItem *strip = findItem(root, QStringLiteral("shortcutFooter.strip"));
    ASSERT_NE(strip, nullptr);
    // The new width takes effect through later layout passes, so the height is polled until it
    // leaves the one-line value of 38.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->implicitHeight() > 38; }, 5000));
    // Three lines give 96 - 10 + 16 = 102. Two would give 70 and four 134, so this also proves the
    // cap at three.
    EXPECT_EQ(root->implicitHeight(), 3 * 32 - 10 + 16);
    // Going through the enum instead of a fixed list means that a newly added action without a
    // badge fails here.
    for (ShortcutAction action : ShortcutActions::allCases()) {
        if (action == ShortcutAction::toggleDeveloperDebug)
            continue; // developer tools are off
        const QString name = QStringLiteral("shortcutFooter.item.") + QString::fromUtf8(shortcutActionId(action));
        QQuickItem *item = findItem(root, name);
        // Badges on lines that are scrolled out of sight must exist as well, since the lookup
        // covers them too.
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Positions are taken relative to the strip's scrolled content, so the scroll offset does
        // not influence the left and right edges compared below.
        const QRectF inStrip = item->mapRectToItem(strip->property("contentItem").value<QQuickItem *>(),
                                                   QRectF(0, 0, item->width(), item->height()));
        EXPECT_LE(inStrip.right(), strip->width()) << name.toStdString();
        EXPECT_GE(inStrip.left(), 0) << name.toStdString();
    }
}

TEST(PaletteViewsLoadTest, CheatSheetListsEveryKeyAndClosesOnEscape) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    ShortcutCheatSheetModel sheet(shortcuts, settings);
    // The sheet is opened for a focus before the view exists, and the focus line checked below is
    // derived from that argument.
    sheet.open(ShortcutFocus::terminal);

    QQuickView view;
    view.setInitialProperties({{"sheet", QVariant::fromValue(static_cast<QObject *>(&sheet))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setSource(qmlFile("commands/ShortcutCheatSheetView.qml"));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    for (const char *name : {"shortcutCheatSheet", "shortcutCheatSheet.list", "shortcutCheatSheet.row.commandPalette"})
        EXPECT_NE(findItem(root, QString::fromLatin1(name)), nullptr) << name;
    auto *focusLine = findItem(root, QStringLiteral("shortcutCheatSheet.focus"));
    ASSERT_NE(focusLine, nullptr);
    EXPECT_EQ(focusLine->property("text").toString(), QStringLiteral("Keys while a terminal has focus"));

    auto *list = findItem(root, QStringLiteral("shortcutCheatSheet.list"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasActiveFocus(); }, 5000));
    QTest::keyClick(&view, Qt::Key_Down);
    // From entry 0, one row down is 0 + 2 = 2; a single-column list would give 1.
    EXPECT_EQ(list->property("currentIndex").toInt(), 2); // two columns
    QTest::keyClick(&view, Qt::Key_Escape);
    // The model is asked, not the window: Escape has to reach the model's own state.
    EXPECT_FALSE(sheet.visible());
}

TEST(PaletteViewsLoadTest, MarkdownFilePickerOpensOnTheFolderAndReportsOnlyAChosenFile) {
    QTemporaryDir dir;
    MarkdownFilePicker picker;
    // The dialog finds its window when it is created, so it is made inside one.
    QQmlEngine engine;
    // Lets the import of Quenlark.Palette below resolve to a module embedded in the resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The alias makes the dialog reachable from C++ through the host. The binding names
    // host.picker because a bare "picker" inside the dialog would refer to the dialog's own
    // property.
    component.setData("import QtQuick\nimport Quenlark.Palette\n"
                      "Window { id: host; width: 800; height: 600; visible: true; required property var picker\n"
                      "  property alias dialog: d\n  MarkdownFilePickerDialog { id: d; picker: host.picker } }",
                      QUrl(QStringLiteral("qrc:/test/PickerHost.qml")));
    // The picker is a required property, so it must be supplied at creation. The host is declared
    // after picker, engine and component and is therefore destroyed before them.
    std::unique_ptr<QObject> host(
        component.createWithInitialProperties({{"picker", QVariant::fromValue(static_cast<QObject *>(&picker))}}));
    ASSERT_NE(host, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qobject_cast<QWindow *>(host.get())));
    auto *dialog = host->property("dialog").value<QObject *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("markdownFilePicker.dialog"));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Open Markdown File"));
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              QStringList{QStringLiteral("Markdown files (*.md *.markdown)")});

    std::vector<QUrl> chosen;
    const auto record = [&chosen](const QUrl &url) { chosen.push_back(url); };
    const QUrl file = QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.md")));
    // Creates an empty file, so the URL chosen later names something that exists.
    QFile(file.toLocalFile()).open(QIODevice::WriteOnly);
    const auto shown = [dialog] { return QTest::qWaitFor([dialog] { return dialog->property("visible").toBool(); }); };

    // Cancelled: no completion. A request replaced by a newer one never completes.
    picker.present(dir.path(), record);
    EXPECT_TRUE(shown());
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(dir.path()));
    // The dialog is known here just as a QObject, so its method is called by name. On the same
    // thread that is a direct call, and active() can be read right after it.
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_FALSE(picker.active());
    // Both requests carry the same callback, so if the replaced one completed as well, the file
    // would be recorded twice.
    picker.present(dir.path(), record);
    picker.present(dir.path(), record);
    EXPECT_TRUE(shown());
    // The selection is set before the accepted signal is emitted by name, so that it is in place
    // when the signal is handled.
    dialog->setProperty("selectedFile", file);
    // The user picks the file: the dialog selects it and ends accepted.
    QMetaObject::invokeMethod(dialog, "accepted");
    EXPECT_EQ(chosen, std::vector<QUrl>{file});
    EXPECT_FALSE(picker.active());

    // Ending twice, or with no file, completes nothing more.
    picker.accept(file);
    // The accept above came with no request open. This one has a request, but an empty URL ends it
    // without calling the callback.
    picker.present(dir.path(), record);
    picker.accept(QUrl());
    EXPECT_EQ(chosen, std::vector<QUrl>{file});
}
