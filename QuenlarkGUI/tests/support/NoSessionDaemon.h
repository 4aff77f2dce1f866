#pragma once
// For tests that must reach no session daemon: terminals' requests go to a
// socket nobody serves, with no daemon program to start. Set once per test
// binary, before any test runs.

#include <QTemporaryDir>

namespace Quenlark::Testing {

inline const struct NoSessionDaemon {
    QTemporaryDir directory;
    NoSessionDaemon() {
        qputenv("QUENLARK_SESSION_SOCKET", (directory.path() + "/none.sock").toUtf8());
        qputenv("QUENLARK_SESSION_DAEMON", (directory.path() + "/no-daemon").toUtf8());
    }
} noSessionDaemon;

} // namespace Quenlark::Testing
