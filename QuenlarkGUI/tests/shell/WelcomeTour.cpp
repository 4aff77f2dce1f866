// The welcome screen and the remote shell on a real X display against
// quenlark-cloud with the real core library: the recents (one folder
// missing) signed out, the remote section once the boot is active, and the
// remote shell signed in with a sandbox open: the sidebar's row for it
// beside the cloud workspaces screen. Saves welcome.png,
// welcome-remote-active.png and sidebar-remote.png into the directory given
// as the first argument; fails when a stop does not show what it should.
#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/RemoteModeController.h"
#include "remote/RemoteSignInStack.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"
#include "shell/AppServices.h"
#include "shell/WorkspaceManager.h"
#include "support/CloudStandin.h"
#include "support/QuickScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <iostream>

#include "QuenlarkAreaPlugins.h"

using namespace Quenlark;

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

using testsupport::findItem;

bool shown(QQuickWindow *window, const char *name) {
    return testsupport::isShown(window->contentItem(), QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_qs);
    if (argc < 2) {
        std::cerr << "usage: welcome_tour OUTPUT_DIR\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    // The cloud service with its demo sandboxes and their runs.
    testsupport::CloudStandin cloud({u"--demo"_qs});
    if (cloud.port() == 0) {
        std::cerr << "welcome_tour: quenlark-cloud did not start\n";
        return 1;
    }
    const QUrl base = cloud.baseURL();
    QTemporaryDir scratch;

    // Recent folders as a developer's would be: two projects and one since
    // deleted, under a home of the tour's own (shown as "~").
    qputenv("HOME", scratch.path().toLocal8Bit());
    AppServices services(AppServices::testOptions());
    QSettings settings(scratch.filePath(u"settings.ini"_qs), QSettings::IniFormat);
    WorkspaceManager manager(&settings, StartupEnvironment{{"QUENLARK_APP_SUPPORT", scratch.filePath(u"support"_qs)}},
                             &services);
    const QString projects = scratch.filePath(u"projects"_qs);
    for (const QString &name : {u"old-prototype"_qs, u"billing-service"_qs, u"quenlark-demo"_qs})
        manager.recordRecent(projects + u"/"_qs + name);
    QDir(projects).mkpath(u"billing-service"_qs);
    QDir(projects).mkpath(u"quenlark-demo"_qs);

    // Remote mode signed out, the feature on; the sign-in goes through the test browser.
    NetworkHTTPTransport transport;
    OAuth2Client client(remoteOAuthConfig(base), &transport);
    InMemoryTokenStore store;
    TokenManager tokens(&client, &store);
    SystemBrowserAuthorizeDriver driver([](const QUrl &url) {
        return QProcess::startDetached(QString::fromUtf8(QUENLARK_TEST_BROWSER_BIN),
                                       {url.toString(QUrl::FullyEncoded)});
    });
    AuthViewModel auth(&client, &tokens, &driver, u"quenlark"_qs);
    settings.setValue(u"remote_sandbox_enabled"_qs, true);
    RemoteModeController::Options options;
    options.defaults = &settings;
    options.authModel = &auth;
    options.cacheDirectory = scratch.filePath(u"cache"_qs);
    RemoteModeController remote(std::move(options));

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_qs);
    engine.setInitialProperties({{u"workspaceManager"_qs, QVariant::fromValue(&manager)},
                                 {u"remoteMode"_qs, QVariant::fromValue(static_cast<RemoteModeStatus *>(&remote))},
                                 {u"fixedSize"_qs, true}});
    engine.load(QUrl(u"qrc:/qt/qml/Quenlark/Stage/Main.qml"_qs));
    if (engine.rootObjects().isEmpty()) {
        std::cerr << "welcome_tour: the window did not load\n";
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    int failures = 0;
    auto shoot = [&](const QString &name, const std::function<bool()> &ready) {
        const bool reached = waitFor(ready);
        QTest::qWait(600);
        const QString path = output + u"/"_qs + name;
        const bool saved = window->grabWindow().save(path);
        std::cout << (reached && saved ? "saved " : "FAILED ") << path.toStdString() << " ("
                  << remoteModePhaseName(remote.phase()).toStdString() << ")\n";
        if (!reached || !saved)
            ++failures;
    };

    shoot(u"welcome.png"_qs,
          [&] { return shown(window, "welcome.remote.signIn") && shown(window, "welcome.recents"); });

    remote.signIn();
    shoot(u"welcome-remote-active.png"_qs, [&] {
        return remote.phase() == RemoteModePhase::active && !remote.remoteWorkspaces().empty() &&
               shown(window, "welcome.remote.browse");
    });

    // The remote shell needs a workspace to open; without one the stop
    // above has failed already and there is nothing further to show.
    if (remote.remoteWorkspaces().empty()) {
        std::cerr << "welcome_tour: no remote workspace arrived\n";
        return 1;
    }
    const WorkspaceRow opened = remote.remoteWorkspaces().front();
    remote.openWorkspaceTab(opened);
    QMetaObject::invokeMethod(findItem(window->contentItem(), u"welcome.remote.browse"_qs), "clicked");
    const QByteArray openedRow = "sidebar.remote.row." + QByteArray::fromStdString(opened.workspaceId);
    shoot(u"sidebar-remote.png"_qs, [&] {
        return shown(window, "sidebar.remote.statusRow") && shown(window, openedRow.constData()) &&
               !shown(window, "view.welcome") && shown(window, "workspace.row.ws-demo") &&
               shown(window, "workspace.row.ws-api") && shown(window, "workspace.row.ws-docs");
    });

    QCoro::waitFor(remote.signOutAsync());
    return failures == 0 ? 0 : 1;
}
