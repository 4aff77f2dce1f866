#pragma once
// Helpers of the terminal tests: waits on conditions, and the test program's
// own terminal services with a started library (one library per program; it
// goes with the application object).

#include "support/TestServices.h"

#include <QCoreApplication>
#include <QTest>

namespace Quenlark::TerminalTest {

inline TestServices &startedServices() {
    static TestServices *services = [] {
        auto *made = new TestServices(TerminalHost::StartMode::start);
        qAddPostRoutine([] { delete services; });
        return made;
    }();
    return *services;
}

// Runs the event loop until `done` holds (at most 20 s on a loaded machine).
template <typename Done> bool waitUntil(Done done, int timeoutMs = 20000) { return QTest::qWaitFor(done, timeoutMs); }

} // namespace Quenlark::TerminalTest
