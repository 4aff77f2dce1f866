// The welcome screen: its view model phase by phase (remote controls, status
// line, the sign-in sheet closing itself), recents with missing folders and
// removal; and the window offscreen choosing between the welcome screen and
// the remote shell.
#include "remote/RemoteModeStatus.h"
#include "shell/AppServices.h"
#include "shell/WelcomeViewModel.h"
#include "shell/WorkspaceManager.h"
#include "support/FakeRemoteMode.h"
#include "support/QuickScreen.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

using FakeRemote = testsupport::FakeRemoteMode;

// The members are built in the order they stand and destroyed in reverse. The manager holds
// pointers to the settings and the services, so it must stay declared after both, and the
// directory that holds the settings file must come first so that it goes last.
struct Recents {
    QTemporaryDir dir;
    AppServices services{AppServices::testOptions()};
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
    std::unique_ptr<WorkspaceManager> manager;
    Recents() {
        manager = std::make_unique<WorkspaceManager>(
            &settings, StartupEnvironment{{"QUENLARK_APP_SUPPORT", dir.filePath("support")}}, &services);
    }
    // Makes the folder on disk as well as its path. A test that wants a missing folder takes
    // dir.filePath() directly, which creates nothing.
    QString folder(const QString &name) {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

} // namespace

// One model goes through all the phases in turn, so a case also fails when something lingers from
// the one before it: the cancel button shown for stalledBoot has to be gone again at active.
TEST(WelcomeViewModel, PhasesDecideTheRemoteControlsAndStatusLine) {
    struct Case {
        RemoteModePhase phase;
        bool signedInForm;
        QString status;
        bool cancel;
    };
    const std::vector<Case> cases = {
        {RemoteModePhase::signedOut, false, "", false},
        {RemoteModePhase::signingIn, false, "", false},
        {RemoteModePhase::disabled, false, "", false},
        {RemoteModePhase::whitelistDenied, false, "", false},
        {RemoteModePhase::error, false, "", false},
        {RemoteModePhase::bootBlocked, true, "Connecting to your remote sandboxes\u2026", false},
        {RemoteModePhase::slowBoot, true, "This is taking longer than expected.", false},
        {RemoteModePhase::stalledBoot, true, "Still connecting. You can cancel and try again.", true},
        {RemoteModePhase::active, true, "", false},
        {RemoteModePhase::reconnecting, true, "Reconnecting\u2026 local tabs stay available.", false},
    };
    FakeRemote remote;
    WelcomeViewModel model;
    model.setRemoteMode(&remote);
    for (const Case &c : cases) {
        // The expectations sit on the same lines for every case, so the trace is what tells which
        // phase failed.
        SCOPED_TRACE(remoteModePhaseName(c.phase).toStdString());
        remote.setPhase(c.phase);
        EXPECT_TRUE(model.remoteFeatureEnabled());
        EXPECT_EQ(model.remoteShellPhase(), c.signedInForm);
        EXPECT_EQ(model.remoteStatusMessage(), c.status);
        EXPECT_EQ(model.showsCancelBoot(), c.cancel);
    }
    // The last case left the phase at reconnecting, where the cancel button is hidden. The call
    // still reaches the remote, and the count of 1 also shows that no phase change cancelled by
    // itself.
    model.cancelBoot();
    EXPECT_EQ(remote.cancels, 1);

    // Browse shows the remote shell only while the feature is still on.
    model.browseSandboxes();
    EXPECT_TRUE(remote.shell);
    // The first browse left the flag true, so it is cleared by hand; otherwise the second browse
    // would look as if it had shown the shell.
    remote.shell = false;
    remote.enabled = false;
    model.browseSandboxes();
    EXPECT_FALSE(remote.shell);
    EXPECT_FALSE(model.remoteFeatureEnabled());
}

TEST(WelcomeViewModel, TheSignInSheetClosesWhenTheBootBeginsButNotWhenOpenedWhileActive) {
    FakeRemote remote;
    // The phase is set before the model is attached, so the model starts out in a remote-shell
    // phase. Only a move from outside those phases into them closes the sheet, and active to
    // reconnecting stays inside.
    remote.current = RemoteModePhase::active;
    WelcomeViewModel model;
    model.setRemoteMode(&remote);
    model.setShowSignInSheet(true); // "Signed in · Manage" while active
    remote.setPhase(RemoteModePhase::active);
    remote.setPhase(RemoteModePhase::reconnecting);
    EXPECT_TRUE(model.showSignInSheet()) << "no move into the remote-shell phases";

    remote.setPhase(RemoteModePhase::signedOut);
    EXPECT_TRUE(model.showSignInSheet()) << "a change to false does nothing";
    remote.setPhase(RemoteModePhase::signingIn);
    // signingIn still counts as outside the remote-shell phases, so this step is the change from
    // false to true that closes the sheet.
    remote.setPhase(RemoteModePhase::bootBlocked);
    EXPECT_FALSE(model.showSignInSheet());
}

TEST(WelcomeViewModel, RecentsShowMissingFoldersShortenHomeAndRemoveEveryEntryOfAPath) {
    Recents recents;
    const QString alpha = recents.folder("alpha");
    const QString beta = recents.folder("beta");
    recents.manager->recordRecent(alpha);
    recents.manager->recordRecent(beta);
    WelcomeViewModel model;
    // With the temporary directory as home, the path of beta is shortened to "~/beta", whatever
    // the real home is.
    model.setHomeDirectory(recents.dir.path());
    model.setManager(recents.manager.get());
    // Both folders exist on disk. Alpha is missing only by the word of the folder check set below,
    // so the rows and openRecent must both go by that check.
    QSet<QString> missing{alpha};
    model.setFolderCheck([&](const QString &path) { return !missing.contains(path); });

    QVariantList rows = model.recents();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["path"], beta) << "most recent first";
    EXPECT_EQ(rows[0].toMap()["shownPath"], "~/beta");
    EXPECT_FALSE(rows[0].toMap()["missing"].toBool());
    EXPECT_TRUE(rows[1].toMap()["missing"].toBool());

    model.openRecent(alpha);
    EXPECT_EQ(recents.manager->activeWorkspacePath(), "") << "a missing folder does not open";
    model.openRecent(beta);
    EXPECT_EQ(recents.manager->activeWorkspacePath(), beta);

    // The spy starts after the opening above, so it counts just the removals: one for beta and one
    // for the path that is not listed.
    QSignalSpy saved(recents.manager.get(), &WorkspaceManager::stateChanged);
    model.removeRecent(beta);
    EXPECT_EQ(model.recents().size(), 1);
    model.removeRecent(u"/nowhere"_qs);
    EXPECT_EQ(saved.count(), 2) << "stored even when nothing matched";
    model.removeRecent(alpha);
    EXPECT_TRUE(model.recents().isEmpty());
    // Removing the last entry stores an empty list and keeps the key. A second QSettings on the
    // same file sees this without a sync, since objects on one file share their data within a
    // process.
    EXPECT_TRUE(QSettings(recents.dir.filePath("settings.ini"), QSettings::IniFormat)
                    .value("quenlark.recentWorkspaces")
                    .isValid());
}

namespace {

using testsupport::findItem;
using testsupport::waitForWindowContent;

// Walks the visual tree depth first, a parent before its children, and looks on below a match too.
// The callers' indexes rely on that order; a null root gives an empty list.
QList<QQuickItem *> findAll(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += findAll(child, name);
    return found;
}

} // namespace

TEST(WelcomeView, LoadsOffscreenAndGivesWayToTheRemoteShell) {
    // The fixture and the fake are declared before the engine because the QML objects hold plain
    // pointers to them and must be destroyed first.
    Recents recents;
    recents.manager->recordRecent(recents.dir.filePath("gone")); // never created
    // Recorded last, so alpha is row 0 and the folder never created is row 1. No folder check is
    // set here, so the window has to find out by itself that it is missing.
    recents.manager->recordRecent(recents.folder("alpha"));
    FakeRemote remote;
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    // Initial properties apply only to loads that follow. The cast gives the variant the
    // interface's pointer type instead of the fake's.
    engine.setInitialProperties({{"workspaceManager", QVariant::fromValue(recents.manager.get())},
                                 {"remoteMode", QVariant::fromValue(static_cast<RemoteModeStatus *>(&remote))}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Stage/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForWindowContent(window));
    QQuickItem *root = window->contentItem();

    QQuickItem *welcome = findItem(root, "view.welcome");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    for (const char *name : {"welcome.openFolder", "welcome.remote.signIn", "welcome.recents"})
        EXPECT_NE(findItem(root, name), nullptr) << name;
    EXPECT_TRUE(findItem(root, "welcome.remote.signIn")->isVisible());
    EXPECT_FALSE(findItem(root, "welcome.remote.signedIn")->isVisible());

    // The rows may appear only after the event loop has run, so the test waits for both before it
    // indexes them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAll(root, "welcome.recent.row").size() == 2; }));
    const auto rows = findAll(root, "welcome.recent.row");
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_FALSE(rows[1]->isEnabled()) << "the missing folder's row";
    const auto names = findAll(root, "welcome.recent.name");
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[1]->property("font").value<QFont>().strikeOut());

    remote.setPhase(RemoteModePhase::stalledBoot);
    EXPECT_TRUE(findItem(root, "welcome.remote.signedIn")->isVisible());
    QQuickItem *cancel = findItem(root, "welcome.remote.cancelBoot");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    // Emits the button's signal by name, so no mouse event or exposed window is needed.
    QMetaObject::invokeMethod(cancel, "clicked");
    EXPECT_EQ(remote.cancels, 1);

    // "Browse Sandboxes" while active: the main window keyed "remote-shell" replaces the welcome screen.
    remote.setPhase(RemoteModePhase::active);
    EXPECT_FALSE(findItem(root, "welcome.remote.cancelBoot")->isVisible());
    QMetaObject::invokeMethod(findItem(root, "welcome.remote.browse"), "clicked");
    EXPECT_TRUE(remote.shell);
    // The shell's content may arrive later than the click, so the welcome screen is checked only
    // once the window has a content model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->property("contentModel").value<QObject *>() != nullptr; }));
    EXPECT_FALSE(welcome->isVisible());
    // Leaving the remote-shell phases is enough to bring the welcome screen back. The same item is
    // tested again, so it must have been hidden and not destroyed.
    remote.setPhase(RemoteModePhase::signedOut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return welcome->isVisible(); })) << "the welcome screen is back";
}
