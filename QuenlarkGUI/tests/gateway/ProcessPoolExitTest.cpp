// The process pool's work ends with the application object, quit or not: a
// child still running when the application goes is killed and reaped, and the
// pool's threads are idle, before the process's static objects (the child
// registry the reaping thread writes to among them) are destroyed at exit.
// Each case makes its own application object, as a test's or the app's main does.

#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Quenlark;

TEST(ProcessPoolExit, ApplicationDestroyedWithoutQuitEndsRunningChildren) {
    // Shared with the pool's work, which may outlive this case when it fails.
    struct Outcome {
        std::atomic<bool> reaped = false;
        std::atomic<bool> killed = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    {
        int argc = 1;
        char name[] = "process_pool_exit";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        processThreadPool()->start([outcome] {
            ChildProcess::Options options;
            options.executable = "/bin/sh";
            options.arguments = {"sh", "-c", "sleep 120"};
            ChildProcess child;
            if (ChildProcess::start(options, child))
                return;
            const auto exit = child.wait();
            outcome->killed = exit && exit->signaled;
            outcome->reaped = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([] { return runningChildCount() == 1; }, 30000));
    }
    EXPECT_TRUE(outcome->reaped);
    EXPECT_TRUE(outcome->killed);
    EXPECT_EQ(runningChildCount(), 0);
    EXPECT_EQ(processThreadPool()->activeThreadCount(), 0);
}
