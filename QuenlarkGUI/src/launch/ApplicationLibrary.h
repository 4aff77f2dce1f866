#pragma once
// The application proper lives in a library of its own, loaded by the
// launcher (main.cpp) once the window has drawn its start-up stage: its
// libraries and the relocations of its code then load behind that first frame
// instead of before it. This is what the two sides hand each other; both are
// built from one tree with one compiler.

#include "launch/SingleInstance.h"
#include "launch/StartupPaths.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

class QGuiApplication;
class QObject;
class QQuickWindow;

namespace Quenlark {

// What the launcher did and found before the application library was loaded.
struct LaunchContext {
    QGuiApplication *app = nullptr;
    QObject *root = nullptr;        // the application window's root object (Main.qml)
    QQuickWindow *window = nullptr; // the same object as a window, if it is one
    StartupEnvironment environment; // the process environment, read once
    bool pictureMode = false;       // QUENLARK_TOUR or QUENLARK_SCREENSHOT
    QString tourDirectory;          // QUENLARK_TOUR
    QString shot;                   // QUENLARK_SCREENSHOT
    QString startupPath;            // the start-up folder, resolved
    QUrl request;                   // else an open request from the arguments
    QList<QUrl> handedOver;         // folders handed over by later starts meanwhile
    bool webSandboxOff = false;     // running as root: web views without the sandbox
    bool softwareScene = false;     // the software renderer was chosen for want of a GPU
    std::vector<SingleInstance::Warning> instanceWarnings;
};

// The application, once started: it takes the open requests of later starts
// and ends with its services when deleted (after the window's root object).
class LaunchedApplication {
public:
    virtual ~LaunchedApplication() = default;
    virtual void openURL(const QUrl &url) = 0;
};

// The library's one exported function: builds the services, remote mode and
// the workspace manager and hands them to the window.
using StartApplication = LaunchedApplication *(*)(LaunchContext &context);
inline constexpr const char *startApplicationSymbol = "quenlark_start_application";

// Loads the application library (beside the executable, else in the install
// tree's library folder `installedDirectory`, relative to the executable's)
// and finds its entry; nullptr with `error` set when either fails. The
// library stays loaded for the life of the process.
StartApplication loadApplicationLibrary(const QString &executableDirectory, const QString &installedDirectory,
                                        QString &error);

// The library's file name.
inline constexpr const char *applicationLibraryFileName = "libquenlark-gui-app.so";

} // namespace Quenlark
