/*
 * Gets the session store for a workspace path and supplies the function that assembles its
 * dependencies from the application's services.
 */
#include "shell/WindowSessionStore.h"

#include "shell/SessionTabFile.h"

#include "process/LoginShellEnvironment.h"
#include "shell/AppServices.h"
#include "workspaces/SessionStore.h"

#include <QQmlEngine>

namespace Quenlark {

std::shared_ptr<SessionStore> windowSessionStore(AppServices &services, const QString &workspacePath) {
    // An empty path is passed on as no path at all.
    auto store = SessionStore::sharedStore(
        workspacePath.isEmpty() ? std::nullopt : std::optional<QString>(workspacePath), [&services] {
            // The services are captured by reference and several of their objects are handed over
            // by address, so they must outlive both this function object and the store that uses
            // them.
            SessionStore::Dependencies deps;
            deps.storage = sessionStorageReportingFailures(applicationSessionTabStorage(), &services.notifications());
            deps.userDefaults = &services.settings();
            deps.workspaces = services.workspaceServices();
            deps.appState = &services.appState();
            deps.liveRuns = &services.liveRuns();
            deps.environment = processEnvironment();
            return deps;
        });
    // Held by the windows' view models, never by QML.
    QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
    return store;
}

} // namespace Quenlark
