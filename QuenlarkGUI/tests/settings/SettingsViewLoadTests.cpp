// The settings screen loaded offscreen: the seven cards and their controls by
// objectName, the 43 shortcut rows, a switch writing its setting, and the
// keyboard: Up/Down walk the shortcut rows, Return records, Escape cancels;
// the custom shell path saying why it cannot be used, and Return using it.
#include "commands/KeyboardShortcutRecorder.h"
#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "settings/SettingsViewModel.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// Depth-first search that tries root itself first and returns the first match, or null. It follows
// visual children, so hidden items are found too, but an item outside root's visual tree is not.
// root must not be null.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Clicks the middle of the item. The point is mapped to scene coordinates, which are those of the
// window: an unscaled 40 by 20 item at (100, 50) is clicked at (120, 60). The item has to lie
// inside the view for the click to reach it.
void click(QQuickView &view, QQuickItem *item) {
    const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

// The settings screen over settings and lookups of its own, shown.
struct LoadedSettings {
    // The order of these members matters. The settings file lies in dir, shortcuts refers to
    // settings, and the model refers to both, so each must be built before the next. The view
    // comes after them and is therefore destroyed first, while its model still exists.
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
    KeyboardShortcutSettings shortcuts{settings, nullptr};
    // The URL callback reports success without opening anything. The lookups come from a lambda
    // called on the spot, because a member initializer has to be an expression.
    SettingsViewModel model{settings, shortcuts, [](const QUrl &) { return true; },
                            [] {
                                SettingsLookups lookups;
                                // Fixed answers keep the machine's own PATH, environment and login
                                // shell out of the result.
                                lookups.childEnvironment = [] { return Environment{{"PATH", "/nonexistent"}}; };
                                lookups.processEnvironment = [] { return Environment{}; };
                                lookups.loginShell = [] { return std::optional<std::string>("/bin/sh"); };
                                lookups.neovimDirectories = {};
                                return lookups;
                            }()};
    QQuickView view;
    // Stays null if the QML fails to load or the window does not become active, so a test has one
    // thing to assert.
    QQuickItem *root = nullptr;

    LoadedSettings() {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Must come before setSource, which creates the root object and gives it these properties.
        view.setInitialProperties({{"viewModel", QVariant::fromValue(static_cast<QObject *>(&model))}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 700);
        view.setSource(
            QUrl::fromLocalFile(QString::fromUtf8(QUENLARK_QML_DIR) + QStringLiteral("/settings/SettingsView.qml")));
        view.show();
        view.requestActivate();
        // The keyboard tests need an active window, since items get active focus only there. The
        // status is checked first, so a failed load does not wait for activation.
        if (view.status() == QQuickView::Ready && QTest::qWaitForWindowActive(&view))
            root = view.rootObject();
    }
};

} // namespace

// What is typed into the custom shell path: "Use" stays off with the reason
// under it until the path names an executable file; Return there uses it.
TEST(SettingsViewLoad, CustomShellPathSaysWhyAndReturnUsesIt) {
    LoadedSettings loaded;
    ASSERT_NE(loaded.root, nullptr) << loaded.view.errors().value(0).toString().toStdString();
    QQuickItem *field = findItem(loaded.root, QStringLiteral("settings.defaultShell.customPath"));
    QQuickItem *use = findItem(loaded.root, QStringLiteral("settings.defaultShell.useCustom"));
    QQuickItem *problem = findItem(loaded.root, QStringLiteral("settings.defaultShell.customPathProblem"));
    ASSERT_TRUE(field && use && problem);
    const QString plain = loaded.dir.filePath(QStringLiteral("plain"));
    const QString shell = loaded.dir.filePath(QStringLiteral("my-sh"));
    // Creates two empty files, each closed when its turn of the loop ends. Only my-sh gets the
    // owner's execute permission afterwards, so the two differ in permission and not in content.
    for (const QString &path : {plain, shell}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    field->forceActiveFocus();
    // Replaces whatever the field holds: Ctrl+A and Backspace clear the last path, then the new
    // one is typed key by key and entered with Return. The field must keep active focus between
    // calls. toLatin1 gives 0 for a character outside Latin-1, so the paths have to stay within
    // it.
    const auto typeAndReturn = [&](const QString &path) {
        QTest::keyClick(&loaded.view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&loaded.view, Qt::Key_Backspace);
        for (const QChar c : path)
            QTest::keyClick(&loaded.view, c.toLatin1());
        QTest::keyClick(&loaded.view, Qt::Key_Return);
    };
    for (const auto &[path, reason] : std::vector<std::pair<QString, QString>>{
             {loaded.dir.filePath(QStringLiteral("missing")), QStringLiteral("No file exists at this path.")},
             {plain, QStringLiteral("This file is not executable.")}}) {
        typeAndReturn(path);
        EXPECT_FALSE(use->isEnabled()) << path.toStdString();
        EXPECT_TRUE(problem->isVisible()) << path.toStdString();
        EXPECT_EQ(problem->property("text").toString(), reason);
        // Return was pressed on the bad path too, and the stored setting must still be empty.
        EXPECT_EQ(loaded.settings.stringValue(SettingsKey::defaultShellPath), QString());
    }
    typeAndReturn(shell);
    EXPECT_TRUE(use->isEnabled());
    EXPECT_FALSE(problem->isVisible());
    // The button was not clicked, so the stored path can only have come from Return.
    EXPECT_EQ(loaded.settings.stringValue(SettingsKey::defaultShellPath), shell);
}

TEST(SettingsViewLoad, CardsRowsSwitchesAndKeyboardWalking) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    SettingsLookups lookups;
    lookups.childEnvironment = [] { return Environment{{"PATH", "/nonexistent"}}; };
    lookups.processEnvironment = [] { return Environment{}; };
    lookups.loginShell = [] { return std::optional<std::string>("/bin/sh"); };
    // With no extra directories and a PATH that leads nowhere, the lookup finds no nvim; the
    // disabled Neovim switch below depends on this.
    lookups.neovimDirectories = {};
    SettingsViewModel model(
        settings, shortcuts, [](const QUrl &) { return true; }, lookups);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{"viewModel", QVariant::fromValue(static_cast<QObject *>(&model))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 700);
    view.setSource(
        QUrl::fromLocalFile(QString::fromUtf8(QUENLARK_QML_DIR) + QStringLiteral("/settings/SettingsView.qml")));
    // Checked before the root is used, because rootObject() is null when loading failed.
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    EXPECT_EQ(root->objectName(), QStringLiteral("settings.root"));

    const QStringList names{
        "settings.developerTools.section",
        "settings.developerTools.toggle",
        "settings.guiControlSidebar.section",
        "settings.guiControlSidebar.toggle",
        "settings.externalAgentUnsafeFlags.section",
        "settings.externalAgentUnsafeFlags.toggle",
        "settings.browserSearchEngine.section",
        "settings.browserSearchEngine.picker",
        "settings.defaultShell.section",
        "settings.defaultShell.picker",
        "settings.defaultShell.refresh",
        "settings.defaultShell.customPath",
        "settings.defaultShell.useCustom",
        "settings.neovim.section",
        "settings.neovim.toggle",
        "settings.neovim.refresh",
        "settings.shortcuts.section",
        "settings.shortcuts.openSettingsFile",
        "settings.shortcuts.footer.toggle",
        "settings.shortcuts.commandPalette",
        "settings.shortcuts.tmuxPrefix",
    };
    // The whole tree is searched, so a card further down than the window's 700 pixels must be
    // built as well.
    for (const QString &name : names)
        EXPECT_NE(findItem(root, name), nullptr) << name.toStdString();
    // Cards in order, one column at most 720 wide.
    std::vector<qreal> tops;
    for (const char *card : {"developerTools", "guiControlSidebar", "externalAgentUnsafeFlags", "browserSearchEngine",
                             "defaultShell", "neovim", "shortcuts"}) {
        QQuickItem *item = findItem(root, QStringLiteral("settings.%1.section").arg(QLatin1String(card)));
        ASSERT_NE(item, nullptr);
        // Taken in scene coordinates, so the cards can be compared whatever their parents are.
        tops.push_back(item->mapToScene({0, 0}).y());
        // The window is 900 wide, so it is the card's own limit that keeps the width at 720 or
        // less.
        EXPECT_LE(item->width(), 720);
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    int rows = 0;
    // Counts the actions that have a row, so a missing row lowers the sum. Adding a shortcut
    // action means changing the 43 below.
    for (const ShortcutAction action : ShortcutActions::allCases())
        rows += findItem(root, QStringLiteral("settings.shortcuts.") + QLatin1String(shortcutActionId(action))) ? 1 : 0;
    EXPECT_EQ(rows, 43);

    // No nvim: the switch waits disabled once the lookup has answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.neovimChecked(); }, 10000));
    // Read after the lookup has answered; before that, a disabled switch could just mean that the
    // search was still running.
    EXPECT_FALSE(findItem(root, QStringLiteral("settings.neovim.toggle"))->isEnabled());
    EXPECT_FALSE(findItem(root, QStringLiteral("settings.defaultShell.useCustom"))->isEnabled());

    // A switch writes its setting at once.
    QQuickItem *toggle = findItem(root, QStringLiteral("settings.developerTools.toggle"));
    // A real mouse click, so the path from the switch through the model to the settings is
    // covered.
    click(view, toggle);
    EXPECT_TRUE(settings.developerToolsEnabled());
    // ... and keeps following the setting when another writer changes it.
    settings.setDeveloperToolsEnabled(false);
    // The setting was turned off directly in the settings and not through the switch, so the
    // change has to travel back to the view.
    EXPECT_FALSE(toggle->property("checked").toBool());

    // The shortcut rows walk with Up/Down; Return records, Escape cancels.
    QQuickItem *first = findItem(root, QStringLiteral("settings.shortcuts.") +
                                           QLatin1String(shortcutActionId(ShortcutActions::allCases()[0])));
    // Starting at row 0, Down, Down and Up go to 1, 2 and back to 1, so the second action's row
    // ends up focused.
    first->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Up);
    const QString secondId = QLatin1String(shortcutActionId(ShortcutActions::allCases()[1]));
    QQuickItem *second = findItem(root, QStringLiteral("settings.shortcuts.") + secondId);
    EXPECT_TRUE(second->hasActiveFocus());
    QTest::keyClick(&view, Qt::Key_Return);
    // The count is static and shared by all recorders, so it has to be back at 0 once recording
    // ends.
    EXPECT_EQ(ShortcutRecorderActivity::count(), 1);
    auto *button = findItem(root, QStringLiteral("settings.shortcuts.recorder.") + secondId);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Press shortcut\u2026"));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(ShortcutRecorderActivity::count(), 0);
    // Records again, this time with a full combination. Ctrl+Alt+J ends the recording by itself,
    // so the count falls to 0 without Escape.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(ShortcutRecorderActivity::count(), 0);
    // The key is stored in lower case, while the button shows it as a capital J.
    EXPECT_EQ(shortcuts.shortcut(ShortcutActions::allCases()[1]).key, "j");
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Ctrl+Alt+J"));
    // Reset brings the default back into the row.
    findItem(root, QStringLiteral("settings.shortcuts.reset.") + secondId)->forceActiveFocus();
    // The reset button was just given focus, so Return presses it instead of starting a recording
    // on the row.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(shortcuts.shortcut(ShortcutActions::allCases()[1]), defaultShortcut(ShortcutActions::allCases()[1]));
    // The same button as before must show the change, so the row's text has to follow the shortcut
    // settings.
    EXPECT_NE(button->property("text").toString(), QStringLiteral("Ctrl+Alt+J"));
}
