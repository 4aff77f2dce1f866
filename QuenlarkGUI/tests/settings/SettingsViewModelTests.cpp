// The settings screen's state: stored switches and pickers, the Neovim lookup
// with vim mode, the shell picker, the custom shell path (all with temporary
// executables on a PATH of the test's own), and the shortcut card's rows,
// reset and settings.json.
#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/AppSettings.h"
#include "settings/SettingsViewModel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Quenlark;

namespace {

std::string makeExecutable(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0755);
    return path.toStdString();
}

struct Fixture {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<KeyboardShortcutSettingsFileStore> fileStore;
    std::unique_ptr<KeyboardShortcutSettings> shortcuts;
    std::vector<QUrl> opened;
    std::string path; // the spawned processes' PATH
    std::optional<std::string> loginShell;
    std::unique_ptr<SettingsViewModel> model;

    explicit Fixture(bool withFileStore = false) {
        if (withFileStore)
            fileStore = std::make_unique<KeyboardShortcutSettingsFileStore>(
                dir.filePath(QStringLiteral("config/quenlark/settings.json")), false);
        shortcuts = std::make_unique<KeyboardShortcutSettings>(settings, fileStore.get());
        path = dir.filePath(QStringLiteral("bin")).toStdString();
    }
    QString file(const QString &name) const { return dir.filePath(name); }
    SettingsLookups lookups() {
        SettingsLookups lookups;
        lookups.childEnvironment = [this] { return Environment{{"PATH", path}}; };
        lookups.processEnvironment = [] { return Environment{}; };
        lookups.loginShell = [this] { return loginShell; };
        lookups.neovimDirectories = {file(QStringLiteral("homebrew")).toStdString()};
        return lookups;
    }
    SettingsViewModel &open() {
        model = std::make_unique<SettingsViewModel>(
            settings, *shortcuts,
            [this](const QUrl &url) {
                opened.push_back(url);
                return true;
            },
            lookups());
        waitForNeovim();
        return *model;
    }
    void waitForNeovim() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return model->neovimChecked(); }, 10000));
    }
    void refreshNeovim() {
        QSignalSpy finished(model.get(), &SettingsViewModel::neovimLookupFinished);
        model->refreshNeovimPath();
        // The answer may come at once or from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 10000));
    }
};

} // namespace

TEST(SettingsViewModel, SwitchesAndEngineWriteAtOnceAndFollowOtherWriters) {
    Fixture f;
    auto &model = f.open();
    EXPECT_FALSE(model.developerToolsEnabled());
    EXPECT_FALSE(model.externalAgentUnsafeFlagsEnabled()); // off until the user turns it on
    EXPECT_EQ(model.searchEngineIndex(), 0);
    EXPECT_FALSE(f.settings.contains(SettingsKey::browserSearchEngine)); // no default written
    QSignalSpy changed(&model, &SettingsViewModel::storedValuesChanged);
    model.setExternalAgentUnsafeFlagsEnabled(true);
    model.setGuiControlSidebarEnabled(true);
    model.setShortcutCheatSheetFooterEnabled(true);
    model.selectSearchEngine(1);
    EXPECT_TRUE(f.settings.boolValue(SettingsKey::externalAgentUnsafeFlagsEnabled));
    EXPECT_TRUE(f.settings.boolValue(SettingsKey::guiControlSidebarEnabled));
    EXPECT_TRUE(f.settings.shortcutCheatSheetFooterEnabled());
    EXPECT_EQ(f.settings.stringValue(SettingsKey::browserSearchEngine), QStringLiteral("google"));
    f.settings.setDeveloperToolsEnabled(true); // another writer
    EXPECT_TRUE(model.developerToolsEnabled());
    EXPECT_EQ(changed.size(), 5);
    // A value outside the three leaves the picker without a selection.
    f.settings.setValue(SettingsKey::browserSearchEngine, QStringLiteral("altavista"));
    EXPECT_EQ(model.searchEngineIndex(), -1);
}

TEST(SettingsViewModel, NeovimFoundOrMissingDecidesVimMode) {
    Fixture f;
    f.settings.setValue(SettingsKey::vimModeEnabled, true);
    auto &model = f.open();
    // No nvim: off, disabled, and stored off.
    EXPECT_EQ(model.neovimPath(), std::nullopt);
    EXPECT_FALSE(model.vimModeEnabled());
    EXPECT_FALSE(f.settings.boolValue(SettingsKey::vimModeEnabled, true));
    model.setVimModeEnabled(true);
    EXPECT_FALSE(f.settings.boolValue(SettingsKey::vimModeEnabled, true));

    // Installed in an extra directory only: found there; a found nvim never turns vim mode on.
    const std::string homebrew = makeExecutable(f.file(QStringLiteral("homebrew/nvim")));
    f.refreshNeovim();
    EXPECT_EQ(model.neovimPath(), homebrew);
    EXPECT_FALSE(model.vimModeEnabled());
    // The spawned processes' PATH comes first.
    const std::string onPath = makeExecutable(f.file(QStringLiteral("bin/nvim")));
    f.refreshNeovim();
    EXPECT_EQ(model.neovimPath(), onPath);
    model.setVimModeEnabled(true);
    EXPECT_TRUE(model.vimModeEnabled());
    EXPECT_TRUE(f.settings.boolValue(SettingsKey::vimModeEnabled));

    QFile::remove(f.file(QStringLiteral("bin/nvim")));
    QFile::remove(f.file(QStringLiteral("homebrew/nvim")));
    f.refreshNeovim();
    EXPECT_FALSE(model.vimModeEnabled());
    EXPECT_FALSE(f.settings.boolValue(SettingsKey::vimModeEnabled, true));
}

TEST(SettingsViewModel, ShellPickerKeepsADeletedStoredShellAndUsesCustomPaths) {
    Fixture f;
    const std::string login = makeExecutable(f.file(QStringLiteral("shells/login-sh")));
    const std::string gone = makeExecutable(f.file(QStringLiteral("shells/gone-sh")));
    f.loginShell = login;
    f.settings.setValue(SettingsKey::defaultShellPath, QString::fromStdString(gone));
    auto &model = f.open();
    EXPECT_EQ(model.shellCandidates().front(), gone);
    EXPECT_EQ(model.effectiveShell(), gone);

    QFile::remove(QString::fromStdString(gone));
    model.refreshShellCandidates();
    // Still listed and selected; the status row shows the shell actually used.
    const auto choices = model.shellPickerChoices();
    EXPECT_EQ(choices.front(), login);
    EXPECT_EQ(choices.back(), gone);
    const QVariantList listed = model.shellChoices();
    EXPECT_EQ(listed.front().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("System default"));
    EXPECT_EQ(listed.at(model.shellIndex()).toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("gone-sh (") + QString::fromStdString(gone) + u')');
    EXPECT_EQ(model.effectiveShell(), login);

    // System default stores the empty text.
    model.selectShell(0);
    EXPECT_EQ(f.settings.stringValue(SettingsKey::defaultShellPath), QString());
    EXPECT_EQ(model.shellIndex(), 0);

    // Custom paths: empty, relative, missing, a folder and not executable are
    // refused, each but the empty one saying why; a refused one is never stored.
    struct Case {
        QString text;
        bool usable;
        QString problem;
    };
    QFile plain(f.file(QStringLiteral("shells/plain")));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    const QString home = QDir::homePath();
    for (const Case &c : std::vector<Case>{
             {QString(), false, {}},
             {QStringLiteral("   "), false, {}},
             {QStringLiteral("shells/login-sh"), false, QStringLiteral("Enter a full path, starting with / or ~.")},
             {f.file(QStringLiteral("shells/missing")), false, QStringLiteral("No file exists at this path.")},
             {f.file(QStringLiteral("shells")), false, QStringLiteral("This path is a folder, not a program.")},
             {f.file(QStringLiteral("shells/plain")), false, QStringLiteral("This file is not executable.")},
             {QStringLiteral("  ") + QString::fromStdString(login) + u'\n', true, {}}}) {
        SCOPED_TRACE(c.text.toStdString());
        model.setCustomShellPath(c.text);
        EXPECT_EQ(model.isCustomShellPathUsable(), c.usable);
        EXPECT_EQ(model.customShellPathProblem(), c.problem);
        if (!c.usable) {
            const QString stored = f.settings.stringValue(SettingsKey::defaultShellPath);
            model.useCustomShellPath();
            EXPECT_EQ(f.settings.stringValue(SettingsKey::defaultShellPath), stored);
        }
    }
    model.useCustomShellPath();
    EXPECT_EQ(f.settings.stringValue(SettingsKey::defaultShellPath), QString::fromStdString(login));

    // "~" is expanded before it is stored, and the path becomes a choice.
    QTemporaryDir inHome(home + QStringLiteral("/.quenlark-settings-test-XXXXXX"));
    ASSERT_TRUE(inHome.isValid());
    const std::string homeShell = makeExecutable(inHome.filePath(QStringLiteral("my-sh")));
    const QString relative = u'~' + inHome.path().mid(home.size()) + QStringLiteral("/my-sh");
    model.setCustomShellPath(relative);
    EXPECT_TRUE(model.isCustomShellPathUsable());
    model.useCustomShellPath();
    EXPECT_EQ(f.settings.stringValue(SettingsKey::defaultShellPath), QString::fromStdString(homeShell));
    EXPECT_EQ(model.customShellPath(), relative);
    EXPECT_EQ(model.shellCandidates().front(), homeShell);
    EXPECT_EQ(model.effectiveShell(), homeShell);
}

TEST(SettingsViewModel, ShortcutCardRowsResetAndFileManagedRows) {
    Fixture f(true);
    QFile json(f.fileStore->settingsFilePath());
    QDir().mkpath(QFileInfo(json).absolutePath());
    json.open(QIODevice::WriteOnly);
    json.write(R"({"shortcuts":{"splitRight":{"key":"e","command":true,"option":true}}})");
    json.close();
    f.fileStore->reload(true);
    auto &model = f.open();
    ShortcutSettingsCardModel &card = *model.shortcutCard();
    QAbstractItemModelTester tester(&card, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(card.rowCount(), 43);
    const auto role = [&card](int row, int role) { return card.data(card.index(row), role); };
    const auto rowOf = [&card](ShortcutAction action) {
        for (int row = 0; row < card.rowCount(); ++row)
            if (card.actionAt(row) == action)
                return row;
        return -1;
    };
    for (int row = 0; row < card.rowCount(); ++row) {
        EXPECT_EQ(card.actionAt(row), ShortcutActions::allCases()[row]);
        EXPECT_EQ(role(row, ShortcutSettingsCardModel::IsLastRole).toBool(), row == 42);
    }
    EXPECT_EQ(card.actionAt(42), ShortcutAction::tmuxPrefix);

    const int split = rowOf(ShortcutAction::splitRight);
    EXPECT_TRUE(role(split, ShortcutSettingsCardModel::ManagedByFileRole).toBool());
    EXPECT_EQ(role(split, ShortcutSettingsCardModel::BindingTextRole).toString(), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_FALSE(role(rowOf(ShortcutAction::commandPalette), ShortcutSettingsCardModel::ManagedByFileRole).toBool());
    EXPECT_TRUE(role(rowOf(ShortcutAction::tmuxPrefix), ShortcutSettingsCardModel::AllowsModifierlessRole).toBool());
    EXPECT_FALSE(role(split, ShortcutSettingsCardModel::AllowsModifierlessRole).toBool());
    EXPECT_EQ(
        role(rowOf(ShortcutAction::selectWorkspaceByNumber), ShortcutSettingsCardModel::BindingTextRole).toString(),
        QStringLiteral("Ctrl+1\u20269"));

    // A recorded binding is saved and shown; a row the file binds keeps the file's.
    const int palette = rowOf(ShortcutAction::commandPalette);
    QSignalSpy rowChanged(&card, &QAbstractItemModel::dataChanged);
    card.save(palette, QStringLiteral(R"({"key":"k","command":true,"option":true,"keyCode":40})"));
    EXPECT_EQ(role(palette, ShortcutSettingsCardModel::BindingTextRole).toString(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(rowChanged.size(), 1);
    EXPECT_FALSE(f.settings.dataValue(QStringLiteral("shortcut.commandPalette")).isEmpty());
    card.save(split, QStringLiteral(R"({"key":"x","command":true})"));
    EXPECT_EQ(role(split, ShortcutSettingsCardModel::BindingTextRole).toString(), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_TRUE(f.settings.dataValue(QStringLiteral("shortcut.splitRight")).isEmpty());

    // Reset drops the user's binding and announces it, also when there was none.
    QSignalSpy announced(f.shortcuts.get(), &KeyboardShortcutSettings::didChange);
    card.reset(palette);
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), QStringLiteral("commandPalette"));
    EXPECT_TRUE(f.settings.dataValue(QStringLiteral("shortcut.commandPalette")).isEmpty());
    EXPECT_EQ(role(palette, ShortcutSettingsCardModel::BindingTextRole).toString(), QStringLiteral("Ctrl+P"));
    card.reset(palette);
    EXPECT_EQ(announced.size(), 2);

    // The file stops binding splitRight: the row shows the default again.
    json.open(QIODevice::WriteOnly | QIODevice::Truncate);
    json.write(R"({"shortcuts":{}})");
    json.close();
    f.fileStore->reload(true);
    EXPECT_FALSE(role(split, ShortcutSettingsCardModel::ManagedByFileRole).toBool());
    EXPECT_EQ(role(split, ShortcutSettingsCardModel::BindingTextRole).toString(), QStringLiteral("Ctrl+D"));
}

TEST(SettingsViewModel, OpenSettingsFileWritesTheTemplateOnceOnly) {
    Fixture f(true);
    auto &model = f.open();
    const QString path = f.fileStore->settingsFilePath();
    QFile::remove(path);
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    model.shortcutCard()->openSettingsFile();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray templateText = written.readAll();
    written.close();
    EXPECT_EQ(templateText, QByteArray("{\n  \"shortcuts\": {\n  }\n}"));
    EXPECT_EQ(templateText.size(), 24);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(path));

    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("{ \"shortcuts\": {\"x\": 1} }  ");
    written.close();
    model.shortcutCard()->openSettingsFile();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("{ \"shortcuts\": {\"x\": 1} }  "));
    EXPECT_EQ(f.opened.size(), 2u);
}
