// The workspaces screen in the remote shell on a real X display, signed in
// against quenlark-cloud with the real core library: the cloud's workspaces
// listed from the live stores, each row with its cloud button. Saves
// workspaces-remote.png into the directory given as the first argument;
// fails when the screen does not show the rows.
#include "remote/AuthViewModel.h"
#include "remote/InMemoryTokenStore.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/RemoteModeController.h"
#include "remote/RemoteSignInStack.h"
#include "remote/SystemBrowserAuthorizeDriver.h"
#include "remote/TokenManager.h"
#include "shell/AppServices.h"
#include "shell/WorkspaceManager.h"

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

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

bool shown(QQuickWindow *window, const QString &name) {
    QQuickItem *item = findItem(window->contentItem(), name);
    if (!item)
        return false;
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->isVisible())
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_qs);
    if (argc < 2) {
        std::cerr << "usage: workspaces_remote_tour OUTPUT_DIR\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    QTemporaryDir scratch;
    const QString portFile = scratch.filePath(u"port"_qs);
    QProcess cloud;
    cloud.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cloud.start(QStringLiteral(QUENLARK_CLOUD_BIN),
                {u"--port"_qs, u"0"_qs, u"--port-file"_qs, portFile, u"--exit-with-parent"_qs, u"--demo"_qs});
    if (!waitFor([&] { return QFile::exists(portFile) && QFile(portFile).size() > 0; }, 20000)) {
        std::cerr << "workspaces_remote_tour: quenlark-cloud did not start\n";
        return 1;
    }
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(file.readAll().trimmed().toUShort()));

    qputenv("HOME", scratch.path().toLocal8Bit());
    AppServices services(AppServices::testOptions());
    QSettings settings(scratch.filePath(u"settings.ini"_qs), QSettings::IniFormat);
    WorkspaceManager manager(&settings, Environment{{"QUENLARK_APP_SUPPORT", scratch.filePath(u"support"_qs)}},
                             &services);

    NetworkHTTPTransport transport;
    OAuth2Client client(remoteOAuthConfig(base), &transport);
    InMemoryTokenStore store;
    TokenManager tokens(&client, &store);
    SystemBrowserAuthorizeDriver driver([](const QUrl &url) {
        return QProcess::startDetached(QStringLiteral(QUENLARK_TEST_BROWSER_BIN), {url.toString(QUrl::FullyEncoded)});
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
    engine.load(QUrl(u"qrc:/qt/qml/Quenlark/Shell/Main.qml"_qs));
    if (engine.rootObjects().isEmpty()) {
        std::cerr << "workspaces_remote_tour: the window did not load\n";
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    remote.signIn();
    if (!waitFor([&] { return remote.phase() == RemoteModePhase::active && remote.remoteWorkspaces().size() >= 3; })) {
        std::cerr << "workspaces_remote_tour: the remote boot did not finish ("
                  << remoteModePhaseName(remote.phase()).toStdString() << ")\n";
        return 1;
    }
    // The remote shell opens on the workspaces screen.
    remote.setShouldPresentRemoteShell(true);
    const bool reached = waitFor([&] {
        return shown(window, u"workspaces.root"_qs) && shown(window, u"workspace.row.open.ws-demo"_qs) &&
               shown(window, u"workspace.row.open.ws-api"_qs) && shown(window, u"workspace.row.open.ws-docs"_qs);
    });
    QTest::qWait(600);
    const QString path = output + u"/workspaces-remote.png"_qs;
    const bool saved = window->grabWindow().save(path);
    std::cout << (reached && saved ? "saved " : "FAILED ") << path.toStdString() << "\n";
    QCoro::waitFor(remote.signOutAsync());
    return reached && saved ? 0 : 1;
}
