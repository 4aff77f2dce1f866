// The launcher: one running instance per user, and the application window
// whose first frame is its start-up stage, drawn with Qt Quick alone. Only
// then is the application library loaded (ApplicationLibrary.h): the
// composition root there builds the services, remote mode and the workspace
// manager and sets them on the window, which then builds what it holds. What
// has to be decided before the application object (the renderer, web views)
// and the hand-over to a running instance happen here.
#include "launch/ApplicationLibrary.h"
#include "launch/SceneRenderer.h"
#include "launch/SingleInstance.h"
#include "launch/StartupPaths.h"
#include "launch/WindowFrameKeeper.h"
#include "process/QuitSignals.h"
#include "process/WorkspacePaths.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace Quenlark;

namespace {

// As root, adds --no-sandbox to QTWEBENGINE_CHROMIUM_FLAGS (keeping what is
// there); true when it did.
bool disableWebSandboxForRoot() {
    if (::geteuid() != 0)
        return false;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains("--no-sandbox"))
        return false;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox");
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    LaunchContext context;
    // The web engine refuses to start its sandbox as root and ends the whole
    // process when a web view opens; as root it runs without the sandbox, said
    // once in the log. Read by the engine when it starts, so set before that.
    context.webSandboxOff = disableWebSandboxForRoot();
    // Without a GPU the windows draw with Qt Quick's software renderer, which
    // repaints only what changed; decided before any window exists.
    context.softwareScene = chooseSceneRenderer();
    grantSoftwareFramesAtOnce(softwareSceneInUse(context.softwareScene));
    // Web views (browser, markdown and workflow surfaces) load the web engine
    // when the first opens; what it needs of the application object is set now.
    prepareWebViews(context.softwareScene);
    // The controls' style, named before the first control loads; through the
    // environment, so that the controls' library loads with the first control
    // rather than with the application.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("QuenlarkGUI");
    QGuiApplication::setOrganizationName("Quenlark");
    QGuiApplication::setDesktopFileName("quenlark-gui");
    context.app = &app;
    // A logout's SIGTERM, a lost terminal's SIGHUP or Ctrl+C quit as Quit does.
    quitOnTerminationSignals(app);

    context.tourDirectory = qEnvironmentVariable("QUENLARK_TOUR");
    context.shot = qEnvironmentVariable("QUENLARK_SCREENSHOT");
    context.pictureMode = !context.tourDirectory.isEmpty() || !context.shot.isEmpty();

    // The folder comes from the arguments or QUENLARK_OPEN_WORKSPACE; it is
    // resolved here, against this process's directory, before a hand-over.
    // A link the desktop hands over ("quenlark-gui://open?path=…" or a file
    // URL, through the .desktop file's %u) is an open request from outside.
    context.environment = startupEnvironment();
    const auto startup = startupWorkspacePath(app.arguments(), context.environment);
    const StartupArgumentKind startupKind = startup ? startupArgumentKind(*startup) : StartupArgumentKind::ignored;
    if (startupKind == StartupArgumentKind::openRequest)
        context.request = QUrl(*startup);
    else if (startupKind == StartupArgumentKind::folder)
        context.startupPath = QString::fromStdString(resolveWorkspacePath(startup->toStdString()));

    SingleInstance instance;
    if (!context.pictureMode) {
        const QUrl handed = context.startupPath.isEmpty() ? context.request : QUrl::fromLocalFile(context.startupPath);
        const SingleInstance::Role role = instance.start(handed);
        context.instanceWarnings = instance.warnings();
        switch (role) {
        case SingleInstance::Role::handedOver: return 0;
        case SingleInstance::Role::unreachable:
            // The running instance gets the request when it answers again; a
            // second one beside it would share its files.
            std::fputs("Quenlark is already running but did not answer in time.\n", stderr);
            return 3;
        case SingleInstance::Role::primary:
        case SingleInstance::Role::standalone: break;
        }
    }

    // The application, once loaded and started; declared before the window
    // so that its services outlive it.
    std::unique_ptr<LaunchedApplication> application;

    // A plain engine: the application engine's file selector would probe
    // every QML file and import for "+selector" variants, which there are none of.
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&engine, &QQmlEngine::exit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent mainComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Stage/Main.qml")));
    // The window comes back with the size and place it had at the last quit
    // (pictures keep the window's own size).
    QSettings settings;
    const std::optional<KeptWindowFrame> keptFrame = context.pictureMode ? std::nullopt : readKeptWindowFrame(settings);
    QVariantMap initialProperties{{"fixedSize", context.pictureMode}};
    if (keptFrame) {
        initialProperties.insert({{"x", keptFrame->geometry.x()},
                                  {"y", keptFrame->geometry.y()},
                                  {"width", keptFrame->geometry.width()},
                                  {"height", keptFrame->geometry.height()}});
    }
    std::unique_ptr<QObject> root(mainComponent.createWithInitialProperties(initialProperties));
    if (!root) {
        std::fputs(qPrintable(mainComponent.errorString()), stderr);
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    std::unique_ptr<WindowFrameKeeper> frameKeeper;
    if (window && !context.pictureMode) {
        if (keptFrame && keptFrame->maximized)
            window->showMaximized();
        frameKeeper = std::make_unique<WindowFrameKeeper>(window, settings, keptFrame);
    }
    // Asynchronous loaders incubate between the window's frames.
    if (window)
        engine.setIncubationController(window->incubationController());
    context.root = root.get();
    context.window = window;

    QObject::connect(&instance, &SingleInstance::urlReceived, &app, [&](const QUrl &url) {
        if (!url.isEmpty()) {
            if (application)
                application->openURL(url);
            else
                context.handedOver.append(url);
        }
        if (window) {
            window->show();
            window->raise();
            window->requestActivate();
        }
    });

    // Once the first frame has gone out, or after a second without one (a
    // window the display has not exposed yet): the application library, then
    // the application.
    QTimer startTimer;
    startTimer.setSingleShot(true);
    QMetaObject::Connection firstFrame;
    QObject::connect(&startTimer, &QTimer::timeout, &app, [&] {
        QObject::disconnect(firstFrame);
        if (application)
            return;
        QString error;
        const StartApplication start = loadApplicationLibrary(QCoreApplication::applicationDirPath(),
                                                              QStringLiteral(QUENLARK_APP_LIBRARY_DIRECTORY), error);
        if (!start) {
            std::fprintf(stderr, "Quenlark could not load the application: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
            return;
        }
        application.reset(start(context));
        context.handedOver.clear();
    });
    if (window)
        firstFrame = QObject::connect(
            window, &QQuickWindow::frameSwapped, &startTimer, [&startTimer] { startTimer.start(0); },
            Qt::QueuedConnection);
    startTimer.start(window ? 1000 : 0);
    return app.exec();
}
