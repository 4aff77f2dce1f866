// Application entry: one running instance per user, the workspace manager
// with the start-up folder, the main window, and two picture modes for the
// demo without a display (QUENLARK_SCREENSHOT=<file.png> saves one picture,
// QUENLARK_TOUR=<dir> photographs every tour stop, or those QUENLARK_TOUR_STOPS
// names) that then quit. The composition root: it decides the test modes and
// builds the process's services (AppServices), which reach the areas only
// through the windows it opens.
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/CategoryLogger.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/WorkspacePaths.h"
#include "remote/FeatureFlagsSnapshot.h"
#include "remote/RemoteModeController.h"
#include "shell/AppServices.h"
#include "shell/SceneRenderer.h"
#include "shell/SingleInstance.h"
#include "shell/TourRunner.h"
#include "shell/WindowRescue.h"
#include "shell/WorkspaceManager.h"
#include "theme/ThemePalette.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "QuenlarkAreaPlugins.h"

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
    // The web engine refuses to start its sandbox as root and ends the whole
    // process when a web view opens; as root it runs without the sandbox, said
    // once in the log. Read by the engine when it starts, so set before that.
    const bool webSandboxOff = disableWebSandboxForRoot();
    // Without a GPU the windows draw with Qt Quick's software renderer, which
    // repaints only what changed; decided before any window exists.
    const bool softwareScene = chooseSceneRenderer();
    grantSoftwareFramesAtOnce(softwareSceneInUse(softwareScene));
    // Web views (browser, markdown and workflow surfaces) load the web engine
    // when the first opens; what it needs of the application object is set now.
    prepareWebViews(softwareScene);
    // The controls' style, named before the first control loads; through the
    // environment, so that the controls' library loads with the first control
    // rather than with the application.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("QuenlarkGUI");
    QGuiApplication::setOrganizationName("Quenlark");
    QGuiApplication::setDesktopFileName("quenlark-gui");
    // Links in rendered markdown take the theme's accent: the platform's dark
    // default blue cannot be read on the dark theme.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Link, ThemePalette::shared().accent);
    QGuiApplication::setPalette(palette);
    if (webSandboxOff)
        CategoryLogger::lifecycle().log(LogLevel::warning,
                                        "Running as root: web views run without the web engine's sandbox");
    if (softwareScene)
        CategoryLogger::lifecycle().log(LogLevel::info, "No GPU found: windows draw with the software renderer");
    // The engine runtime behind the gateway's local road (demo and tests), read once.
    Quenlark::useEngineRuntime(Quenlark::engineRuntimeFromEnvironment());

    const Environment environment = processEnvironment();
    const QString tourDirectory = qEnvironmentVariable("QUENLARK_TOUR");
    const QString shot = qEnvironmentVariable("QUENLARK_SCREENSHOT");
    const bool pictureMode = !tourDirectory.isEmpty() || !shot.isEmpty();

    // The folder comes from the arguments or QUENLARK_OPEN_WORKSPACE; it is
    // resolved here, against this process's directory, before a hand-over.
    // A link the desktop hands over ("quenlark-gui://open?path=…" or a file
    // URL, through the .desktop file's %u) is an open request from outside.
    const auto startup = startupWorkspacePath(app.arguments(), environment);
    QUrl request;
    QString startupPath;
    if (startup && (startup->startsWith("quenlark-gui:") || startup->startsWith("file:")))
        request = QUrl(*startup);
    else if (startup)
        startupPath = QString::fromStdString(resolveWorkspacePath(startup->toStdString()));

    SingleInstance instance;
    if (!pictureMode) {
        const QUrl handed = startupPath.isEmpty() ? request : QUrl::fromLocalFile(startupPath);
        switch (instance.start(handed)) {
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

    // The process's services, built once the window's first frame (its
    // start-up stage) has been drawn; declared before the window so that they
    // outlive it.
    std::unique_ptr<AppServices> services;
    QSettings settings;
    std::unique_ptr<RemoteModeController> remoteMode;
    std::unique_ptr<WorkspaceManager> manager;
    // Folders handed over by later starts before the manager exists.
    QList<QUrl> handedOver;

    // A plain engine: the application engine's file selector would probe
    // every QML file and import for "+selector" variants, which there are none of.
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&engine, &QQmlEngine::exit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent mainComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Shell/Main.qml")));
    std::unique_ptr<QObject> root(mainComponent.createWithInitialProperties({{"fixedSize", pictureMode}}));
    if (!root) {
        std::fputs(qPrintable(mainComponent.errorString()), stderr);
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Asynchronous loaders incubate between the window's frames.
    if (window)
        engine.setIncubationController(window->incubationController());

    QObject::connect(&instance, &SingleInstance::urlReceived, &app, [&](const QUrl &url) {
        if (!url.isEmpty()) {
            if (manager)
                manager->handleOpenURL(url);
            else
                handedOver.append(url);
        }
        if (window) {
            window->show();
            window->raise();
            window->requestActivate();
        }
    });

    // The services, remote mode and the workspace manager with the start-up
    // folder; the window builds what it holds once they are set.
    const auto buildServices = [&] {
        // The session bus is reached on a worker while the window's content is
        // built, so the first to need it (notifications) finds it connected
        // rather than waiting, which can mean waiting for a bus to be started.
        // Not before the first frame: where no bus runs, starting one forks
        // from the worker, which holds up the main thread's own work.
        QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
        AppServices::Options options;
        options.modes = AppModes::fromProcess();
        options.shortcutsFile = KeyboardShortcutSettingsFileStore::defaultSettingsFilePath();
        services = std::make_unique<AppServices>(std::move(options));
        services->setRunMonitoringAllowed(!pictureMode);
        // The terminals go at quit, while the event loop's objects still exist.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &services->terminalSet().host(),
                         &TerminalHost::shutdown);

        // Remote mode, one per process: the cloud sign-in, the core session and
        // the phase every window shows. The test environment (QUENLARK_E2E_MODE)
        // brings its own service and bearer; otherwise a stored session is read
        // and the boot follows it.
        RemoteModeController::Options remoteOptions;
        remoteOptions.environment = FeatureFlagsEnvironment::processEnvironment();
        remoteOptions.defaults = &settings;
        remoteOptions.e2eConfig = E2EConfig::fromEnvironment(ProcessInfoEnvironmentSource());
        remoteMode = std::make_unique<RemoteModeController>(std::move(remoteOptions));
        if (remoteMode->phase() == RemoteModePhase::signedOut)
            remoteMode->restoreStoredSession();

        manager = std::make_unique<WorkspaceManager>(&settings, environment, services.get());
        manager->loadRecents();
        if (!startupPath.isEmpty())
            manager->openWorkspace(startupPath);
        else if (!request.isEmpty())
            manager->handleOpenURL(request);
        for (const QUrl &url : std::exchange(handedOver, {}))
            manager->handleOpenURL(url);

        // Clean-up runs here, synchronously: work queued from this signal would
        // never run once the event loop has ended.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&services] {
            CategoryLogger::lifecycle().log(LogLevel::info, "Application will terminate");
            services->runMonitor().cancel();
        });
        root->setProperty("remoteMode", QVariant::fromValue(static_cast<QObject *>(remoteMode.get())));
        root->setProperty("workspaceManager", QVariant::fromValue(static_cast<QObject *>(manager.get())));
        CategoryLogger::lifecycle().log(LogLevel::info, "Application did finish launching");

        if (!tourDirectory.isEmpty()) {
            // QUENLARK_TOUR_STOPS=a,b limits the tour to those stops (benchmarks).
            std::vector<TourStop> stops = tourStops();
            if (const QStringList only = qEnvironmentVariable("QUENLARK_TOUR_STOPS").split(u',', Qt::SkipEmptyParts);
                !only.isEmpty())
                std::erase_if(stops, [&only](const TourStop &stop) { return !only.contains(stop.name); });
            else
                std::erase_if(stops, [](const TourStop &stop) { return stop.afterRestart; });
            auto *tour = new TourRunner(window, tourDirectory, stops, &app);
            QObject::connect(tour, &TourRunner::finished, &app,
                             [](int failures) { QCoreApplication::exit(failures == 0 ? 0 : 1); });
            tour->start();
        } else if (!shot.isEmpty()) {
            // Save the window once it has drawn, then quit.
            QTimer::singleShot(1500, &app, [window, shot] {
                const bool saved = window && window->grabWindow().save(shot);
                QCoreApplication::exit(saved ? 0 : 2);
            });
        }
    };
    // Once the first frame has gone out, or after a second without one (a
    // window the display has not exposed yet).
    QTimer servicesTimer;
    servicesTimer.setSingleShot(true);
    QMetaObject::Connection firstFrame;
    QObject::connect(&servicesTimer, &QTimer::timeout, &app, [&] {
        QObject::disconnect(firstFrame);
        if (!services)
            buildServices();
    });
    if (window)
        firstFrame = QObject::connect(
            window, &QQuickWindow::frameSwapped, &servicesTimer, [&servicesTimer] { servicesTimer.start(0); },
            Qt::QueuedConnection);
    servicesTimer.start(window ? 1000 : 0);

    QTimer::singleShot(100, &app, rescueOffscreenWindows);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            QTimer::singleShot(100, &app, rescueOffscreenWindows);
    });
    return app.exec();
}
