// The composition root, in the application library the launcher (main.cpp)
// loads once the window has drawn its start-up stage: it builds the process's
// services (AppServices), remote mode and the workspace manager with the
// start-up folder, decides the test modes, and hands them to the window,
// which builds what it holds; the areas reach the services only through the
// windows. Two picture modes serve the demo without a display
// (QUENLARK_SCREENSHOT=<file.png> saves one picture, QUENLARK_TOUR=<dir>
// photographs every tour stop, or those QUENLARK_TOUR_STOPS names) and then quit.
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/CategoryLogger.h"
#include "foundation/TestMode.h"
#include "gateway/RuntimeDispatcher.h"
#include "launch/ApplicationLibrary.h"
#include "remote/FeatureFlagsSnapshot.h"
#include "remote/RemoteModeController.h"
#include "shell/AppServices.h"
#include "shell/TourRunner.h"
#include "shell/WindowRescue.h"
#include "shell/WorkspaceManager.h"
#include "theme/ThemePalette.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include "QuenlarkAreaPlugins.h"

using namespace Quenlark;

namespace {

class Application final : public LaunchedApplication {
public:
    explicit Application(LaunchContext &context);
    void openURL(const QUrl &url) override { m_manager->handleOpenURL(url); }

private:
    // Declared in the order they are built, so that they go in reverse.
    std::unique_ptr<AppServices> m_services;
    QSettings m_settings;
    std::unique_ptr<RemoteModeController> m_remoteMode;
    std::unique_ptr<WorkspaceManager> m_manager;
};

Application::Application(LaunchContext &context) {
    QGuiApplication &app = *context.app;
    // Links in rendered markdown take the theme's accent: the platform's dark
    // default blue cannot be read on the dark theme.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Link, ThemePalette::shared().accent);
    QGuiApplication::setPalette(palette);
    if (context.webSandboxOff)
        CategoryLogger::lifecycle().log(LogLevel::warning,
                                        "Running as root: web views run without the web engine's sandbox");
    if (context.softwareScene)
        CategoryLogger::lifecycle().log(LogLevel::info, "No GPU found: windows draw with the software renderer");
    for (const SingleInstance::Warning &warning : context.instanceWarnings)
        CategoryLogger::lifecycle().log(LogLevel::warning, warning.message,
                                        LogMetadata{{warning.key, warning.value.toStdString()}});
    // The engine runtime behind the gateway's local road (demo and tests), read once.
    Quenlark::useEngineRuntime(Quenlark::engineRuntimeFromEnvironment());

    // The session bus is reached on a worker while the window's content is
    // built, so the first to need it (notifications) finds it connected rather
    // than waiting, which can mean waiting for a bus to be started. Not before
    // the first frame: where no bus runs, starting one forks from the worker,
    // which holds up the main thread's own work.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
    AppServices::Options options;
    options.modes = AppModes::fromProcess();
    // The user-interface tests' switches, from the one read of the environment.
    if (options.modes.uiTesting)
        options.modes.uiTest = UITestSwitches::fromEnvironment(currentProcessEnvironment());
    options.shortcutsFile = KeyboardShortcutSettingsFileStore::defaultSettingsFilePath();
    m_services = std::make_unique<AppServices>(std::move(options));
    m_services->setRunMonitoringAllowed(!context.pictureMode);
    // The terminals go at quit, while the event loop's objects still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &m_services->terminalSet().host(), &TerminalHost::shutdown);

    // Remote mode, one per process: the cloud sign-in, the core session and
    // the phase every window shows. The test environment (QUENLARK_E2E_MODE)
    // brings its own service and bearer; otherwise a stored session is read
    // and the boot follows it.
    RemoteModeController::Options remoteOptions;
    remoteOptions.environment = FeatureFlagsEnvironment::processEnvironment();
    remoteOptions.defaults = &m_settings;
    remoteOptions.e2eConfig = E2EConfig::fromEnvironment(ProcessInfoEnvironmentSource());
    m_remoteMode = std::make_unique<RemoteModeController>(std::move(remoteOptions));
    if (m_remoteMode->phase() == RemoteModePhase::signedOut)
        m_remoteMode->restoreStoredSession();

    m_manager = std::make_unique<WorkspaceManager>(&m_settings, context.environment, m_services.get());
    m_manager->loadRecents();
    // The start-up folder's place in the recents is written once the first
    // screen has been drawn (or after a second without a frame).
    m_manager->holdSaves();
    if (!context.startupPath.isEmpty())
        m_manager->openWorkspace(context.startupPath);
    else if (!context.request.isEmpty())
        m_manager->handleOpenURL(context.request);
    for (const QUrl &url : context.handedOver)
        m_manager->handleOpenURL(url);

    // Clean-up runs here, synchronously: work queued from this signal would
    // never run once the event loop has ended.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [this] {
        CategoryLogger::lifecycle().log(LogLevel::info, "Application will terminate");
        m_services->runMonitor().cancel();
    });
    context.root->setProperty("remoteMode", QVariant::fromValue(static_cast<QObject *>(m_remoteMode.get())));
    context.root->setProperty("workspaceManager", QVariant::fromValue(static_cast<QObject *>(m_manager.get())));
    CategoryLogger::lifecycle().log(LogLevel::info, "Application did finish launching");

    QQuickWindow *window = context.window;
    const auto releaseSaves = [manager = QPointer<WorkspaceManager>(m_manager.get())] {
        if (manager)
            manager->releaseSaves();
    };
    QTimer::singleShot(1000, m_manager.get(), releaseSaves);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, m_manager.get(), releaseSaves);
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, m_manager.get(), releaseSaves,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (!context.tourDirectory.isEmpty()) {
        // QUENLARK_TOUR_STOPS=a,b limits the tour to those stops (benchmarks).
        std::vector<TourStop> stops = tourStops();
        if (const QStringList only = qEnvironmentVariable("QUENLARK_TOUR_STOPS").split(u',', Qt::SkipEmptyParts);
            !only.isEmpty())
            std::erase_if(stops, [&only](const TourStop &stop) { return !only.contains(stop.name); });
        else
            std::erase_if(stops, [](const TourStop &stop) { return stop.afterRestart; });
        auto *tour = new TourRunner(window, context.tourDirectory, stops, &app);
        QObject::connect(tour, &TourRunner::finished, &app,
                         [](int failures) { QCoreApplication::exit(failures == 0 ? 0 : 1); });
        tour->start();
    } else if (!context.shot.isEmpty()) {
        // Save the window once it has drawn, then quit.
        QTimer::singleShot(1500, &app, [window, shot = context.shot] {
            const bool saved = window && window->grabWindow().save(shot);
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }

    QTimer::singleShot(100, &app, rescueOffscreenWindows);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            QTimer::singleShot(100, qApp, rescueOffscreenWindows);
    });
}

} // namespace

extern "C" __attribute__((visibility("default"))) LaunchedApplication *
quenlark_start_application(LaunchContext &context) {
    return new Application(context);
}
