#pragma once
// The application's session file as the session stores see it: the one
// "app.sqlite" of the application-support directory (QUENLARK_APP_SUPPORT
// when set), opened once for the process. None when its directory cannot be
// created; the stores then neither load nor save. Main thread.

#include "workspaces/PersistedSessions.h"

#include <memory>

namespace Quenlark {

std::shared_ptr<SessionTabStorage> applicationSessionTabStorage();

class AppNotifications;
// The storage whose failed writes show the "Session not saved" toast (once
// until a write succeeds again); none for none.
std::shared_ptr<SessionTabStorage> sessionStorageReportingFailures(std::shared_ptr<SessionTabStorage> storage,
                                                                   AppNotifications *notifications);

} // namespace Quenlark
