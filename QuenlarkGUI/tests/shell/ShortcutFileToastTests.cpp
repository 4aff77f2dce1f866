// A shortcut settings file that does not parse is told in a toast naming the
// file and the parser's place: at start (the first load) and when a later
// save breaks it, once per broken save; the bindings loaded before stay.
#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "notifications/AppNotifications.h"
#include "shell/AppServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

void writeSettingsText(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

std::unique_ptr<AppServices> servicesOver(const QTemporaryDir &home, const QString &shortcutsFile) {
    AppServices::Options options = AppServices::testOptions(home.path());
    options.shortcutsFile = shortcutsFile;
    return std::make_unique<AppServices>(options);
}

} // namespace

TEST(ShortcutFileToast, ABrokenFileIsToldWithItsPlaceAndTheLastGoodBindingsStay) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("quenlark/settings.json"));

    // Broken at start: told once the window can show toasts.
    writeSettingsText(path, "{\n  \"shortcuts\": {\n");
    {
        auto services = servicesOver(home, path);
        const auto &toasts = services->notifications().toasts();
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].title, QStringLiteral("Shortcut settings not loaded"));
        EXPECT_EQ(toasts[0].message,
                  QStringLiteral("settings.json: line 3, column 1: unexpected end of input; expected "
                                 "string literal. The shortcuts loaded before stay in force."));
        EXPECT_EQ(toasts[0].level, GUINotificationLevel::error);
    }

    // Good at start, broken by a later save: one toast, the binding kept.
    writeSettingsText(path, R"({"shortcuts":{"find":{"key":"o","command":true}}})");
    auto services = servicesOver(home, path);
    EXPECT_TRUE(services->notifications().toasts().empty());
    KeyboardShortcutSettingsFileStore *store = services->shortcuts().fileStore();
    ASSERT_NE(store, nullptr);
    const StoredShortcut before = services->shortcuts().shortcut(ShortcutAction::find);
    writeSettingsText(path, R"({"shortcuts":{"find":{"key":"u",)");
    store->reload(true);
    store->reload(true);
    const auto &toasts = services->notifications().toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].message.startsWith(QStringLiteral("settings.json: line 1, column 33: ")))
        << toasts[0].message.toStdString();
    EXPECT_EQ(services->shortcuts().shortcut(ShortcutAction::find), before);
    EXPECT_EQ(before.key, "o");
}
