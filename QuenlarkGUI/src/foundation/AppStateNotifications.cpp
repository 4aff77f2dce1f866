/*
 * Builds the one shared notifier on first call and returns it.
 */
#include "foundation/AppStateNotifications.h"

namespace Quenlark {

AppStateNotifications &AppStateNotifications::shared() {
    static AppStateNotifications notifications;
    return notifications;
}

} // namespace Quenlark
