// A window's operator pieces: the sidebar follows its setting (built anew,
// the expanded flag kept by the window) and the window's destination; the
// upgrader's status reaches the banner's texts.

#include "shell/WindowOperator.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "operator/QuenlarkUpgrader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

class WindowOperatorTest : public ::testing::Test {
protected:
    WindowOperator::Hooks hooks() {
        WindowOperator::Hooks made;
        made.destination = [this] { return destination; };
        made.navigate = [this](const NavDestination &target) { navigated.push_back(target); };
        made.upgraderEnvironment = QuenlarkUpgrader::ChildEnvironment{{"PATH", dir.filePath("bin").toStdString()}};
        return made;
    }
    void enable(bool on) { settings.setValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled), on); }

    QTemporaryDir dir;
    AppSettings settings{dir.filePath("settings.ini")};
    QuenlarkClient client{dir.path().toStdString()};
    NavDestination destination{NavDestination::Kind::runs};
    std::vector<NavDestination> navigated;
};

TEST_F(WindowOperatorTest, SidebarFollowsItsSettingAndKeepsTheWindowsFlag) {
    WindowOperator windowOperator(settings, &client, dir.path(), hooks());
    EXPECT_EQ(windowOperator.sidebar(), nullptr);
    QSignalSpy changed(&windowOperator, &WindowOperator::sidebarChanged);
    enable(true);
    ASSERT_NE(windowOperator.sidebar(), nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(windowOperator.sidebar()->expanded());
    EXPECT_EQ(windowOperator.sidebar()->routeTitle(), "Runs");
    destination = NavDestination(NavDestination::Kind::logs);
    windowOperator.destinationChanged();
    EXPECT_EQ(windowOperator.sidebar()->routeTitle(), "Logs");
    windowOperator.sidebar()->setExpanded(true);
    windowOperator.sidebar()->postSnapshot();
    windowOperator.sidebar()->openCodex();
    ASSERT_EQ(navigated.size(), 1u);

    enable(false);
    EXPECT_EQ(windowOperator.sidebar(), nullptr);
    enable(true);
    ASSERT_NE(windowOperator.sidebar(), nullptr);
    EXPECT_TRUE(windowOperator.sidebar()->expanded());
    EXPECT_EQ(windowOperator.sidebar()->messages().size(), 1u);
}

TEST_F(WindowOperatorTest, UpgradeStatusReachesTheBanner) {
    WindowOperator windowOperator(settings, &client, dir.path(), hooks());
    ASSERT_TRUE(windowOperator.upgradeAvailable());
    EXPECT_EQ(windowOperator.upgradeStatusText(), "");
    QSignalSpy finished(windowOperator.upgrader(), &QuenlarkUpgrader::finished);
    windowOperator.upgrade();
    EXPECT_TRUE(windowOperator.upgrading());
    EXPECT_EQ(windowOperator.upgradeStatusText(), "Updating quenlark-orchestrator\u2026");
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(windowOperator.upgrading());
    EXPECT_EQ(windowOperator.upgradeStatusText(), "Update failed: No quenlark-orchestrator install found to update.");

    // The remote shell, without a folder, upgrades where its client works:
    // the process's current directory, so its banner has the Update button.
    WindowOperator remote(settings, &client, QString(), hooks());
    ASSERT_TRUE(remote.upgradeAvailable());
    EXPECT_EQ(remote.upgrader()->cwd(), QDir::currentPath());
}

} // namespace
