#include "shell/WindowSessionStore.h"

#include "shell/SessionTabFile.h"

#include "foundation/AppSettings.h"
#include "process/LoginShellEnvironment.h"
#include "workspaces/SessionStore.h"

#include <QQmlEngine>

namespace Quenlark {

std::shared_ptr<SessionStore> windowSessionStore(const QString &workspacePath) {
    auto store =
        SessionStore::sharedStore(workspacePath.isEmpty() ? std::nullopt : std::optional<QString>(workspacePath), [] {
            SessionStore::Dependencies deps;
            deps.storage = applicationSessionTabStorage();
            deps.userDefaults = &AppSettings::shared();
            deps.environment = processEnvironment();
            return deps;
        });
    // Held by the windows' view models, never by QML.
    QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
    return store;
}

} // namespace Quenlark
