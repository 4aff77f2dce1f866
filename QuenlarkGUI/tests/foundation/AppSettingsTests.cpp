// The reduce-motion setting: the stored choice wins, else the desktop's
// animation setting as KDE and GTK write it.

#include "foundation/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

void write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(AppSettings, DesktopAnimationSettingIsReadFromKdeAndGtkFiles) {
    struct Case {
        const char *name;
        const char *kdeglobals; // nullptr: no file
        const char *gtk3;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"nothing written", nullptr, nullptr, std::nullopt},
        {"KDE animations off", "[KDE]\nAnimationDurationFactor=0\n", nullptr, true},
        {"KDE animations on", "[KDE]\nAnimationDurationFactor=0.5\n", "[Settings]\ngtk-enable-animations=false\n",
         false},
        {"KDE silent, GTK off", "[General]\nfoo=1\n", "[Settings]\ngtk-enable-animations=false\n", true},
        {"GTK on", nullptr, "[Settings]\ngtk-enable-animations=1\n", false},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        if (c.kdeglobals)
            write(dir.filePath("kdeglobals"), c.kdeglobals);
        if (c.gtk3)
            write(dir.filePath("gtk-3.0/settings.ini"), c.gtk3);
        EXPECT_EQ(AppSettings::desktopReducesMotion(dir.path()), c.expected) << c.name;
    }
}

TEST(AppSettings, StoredReduceMotionWinsAndIsAnnounced) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    QSignalSpy changed(&settings, &AppSettings::reduceMotionChanged);
    settings.setReduceMotion(true);
    EXPECT_TRUE(settings.reduceMotion());
    settings.setReduceMotion(true);
    settings.setReduceMotion(false);
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_EQ(changed.count(), 2);
}
