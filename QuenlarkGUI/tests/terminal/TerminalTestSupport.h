#pragma once
// Helpers of the terminal tests: waits on conditions, and a shared terminal
// host that always starts.

#include "terminal/TerminalHost.h"

#include <QCoreApplication>
#include <QTest>

namespace Quenlark::TerminalTest {

inline TerminalHost &startedHost() { return TerminalHost::createShared(TerminalHost::StartMode::always); }

// Runs the event loop until `done` holds (at most 20 s on a loaded machine).
template <typename Done> bool waitUntil(Done done, int timeoutMs = 20000) { return QTest::qWaitFor(done, timeoutMs); }

} // namespace Quenlark::TerminalTest
