#pragma once
// The session store of a window: every window of one workspace folder shares
// it, so neither overwrites the other's tabs. It saves into the application's
// session file, reads the user's settings, and follows the process
// environment (QUENLARK_SESSION_PERSISTENCE_DISABLE=1 turns saving off).

#include <QString>

#include <memory>

namespace Quenlark {

class AppServices;
class SessionStore;

std::shared_ptr<SessionStore> windowSessionStore(AppServices &services, const QString &workspacePath);

} // namespace Quenlark
