// The process pool's work ends with the application object, quit or not: a
// child still running when the application goes is killed and reaped, and the
// pool's threads are idle, before the process's static objects (the child
// registry the reaping thread writes to among them) are destroyed at exit.
// Each case makes its own application object, as a test's or the app's main does.

#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"
#include "process/QuitSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <signal.h>
#include <string>
#include <unistd.h>

using namespace Quenlark;

TEST(ProcessPoolExit, ApplicationDestroyedWithoutQuitEndsRunningChildren) {
    // Shared with the pool's work, which may outlive this case when it fails.
    struct Outcome {
        std::atomic<bool> reaped = false;
        std::atomic<bool> killed = false;
        std::atomic<bool> readEnded = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    QTemporaryDir scratch;
    const std::string marker = scratch.filePath(QStringLiteral("grandchild")).toStdString();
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
        // A child in our process group reading whose outputs waits while a
        // grandchild it left running holds them open, as a login shell's own
        // children do: killing the child alone does not end that read.
        processThreadPool()->start([outcome, marker] {
            ChildProcess::Options options;
            options.executable = "/bin/sh";
            options.arguments = {"sh", "-c", "sleep 30 & echo $! > '" + marker + "'; exec sleep 120"};
            options.ownProcessGroup = false;
            ChildProcess child;
            if (ChildProcess::start(options, child))
                return;
            std::string out, err;
            child.readOutputs(out, err, std::chrono::steady_clock::now() + std::chrono::seconds(120));
            child.wait();
            outcome->readEnded = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([] { return runningChildCount() == 2; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(QString::fromStdString(marker)).size() > 0; }, 30000));
    }
    QFile pidFile(QString::fromStdString(marker));
    pidFile.open(QIODevice::ReadOnly);
    if (const pid_t grandchild = pidFile.readAll().trimmed().toInt(); grandchild > 0)
        ::kill(grandchild, SIGKILL);
    EXPECT_TRUE(outcome->reaped);
    EXPECT_TRUE(outcome->readEnded);
    EXPECT_TRUE(outcome->killed);
    EXPECT_EQ(runningChildCount(), 0);
    EXPECT_EQ(processThreadPool()->activeThreadCount(), 0);
}

// SIGTERM (a logout) quits through the event loop: aboutToQuit runs (the
// session is saved there) and no child is left running.
TEST(ProcessPoolExit, TerminationSignalQuitsAndLeavesNoChild) {
    allowChildProcesses(); // an earlier case's end refused new children
    const auto childPid = std::make_shared<std::atomic<pid_t>>(0);
    bool aboutToQuit = false;
    int status = -1;
    {
        int argc = 1;
        char name[] = "process_pool_exit";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        quitOnTerminationSignals(app);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });
        processThreadPool()->start([childPid] {
            ChildProcess::Options options;
            options.executable = "/bin/sh";
            options.arguments = {"sh", "-c", "sleep 120"};
            ChildProcess child;
            if (ChildProcess::start(options, child))
                return;
            *childPid = child.pid();
            child.wait();
        });
        QTimer::singleShot(0, &app, [childPid] {
            QTest::qWaitFor([&] { return childPid->load() > 0; }, 30000);
            ::kill(::getpid(), SIGTERM);
        });
        // A safety net: the signal not handled would end the process anyway.
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(7); });
        status = app.exec();
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(aboutToQuit);
    ASSERT_GT(childPid->load(), 0);
    EXPECT_EQ(runningChildCount(), 0);
    EXPECT_NE(::kill(childPid->load(), 0), 0); // gone and reaped
}

// A child is tied to the life of the process, not of the thread that asked
// for it: pool threads end when they idle while their children (a stream's)
// run on, and a launch that fails still reports its error.
TEST(ProcessPoolExit, AChildOutlivesTheThreadThatStartedIt) {
    allowChildProcesses();
    ChildProcess child;
    std::optional<int> error;
    std::thread starter([&] {
        ChildProcess::Options options;
        options.executable = "/bin/sleep";
        options.arguments = {"sleep", "30"};
        error = ChildProcess::start(options, child);
    });
    starter.join();
    ASSERT_FALSE(error) << std::strerror(*error);
    EXPECT_FALSE(child.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(300)))
        << "the child ended with the thread that started it";
    child.signal(SIGKILL);
    const auto exit = child.wait();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->signaled);

    struct Launch {
        const char *executable;
        const char *directory;
        int error;
    };
    for (const Launch &launch : {Launch{"/no/such/program", nullptr, ENOENT},
                                 Launch{"/bin/true", "/no/such/dir", ENOENT}, Launch{"/etc/passwd", nullptr, EACCES}}) {
        ChildProcess failed;
        ChildProcess::Options options;
        options.executable = launch.executable;
        options.arguments = {launch.executable};
        if (launch.directory)
            options.workingDirectory = launch.directory;
        EXPECT_EQ(ChildProcess::start(options, failed), std::optional<int>(launch.error)) << launch.executable;
    }
    EXPECT_EQ(runningChildCount(), 0);
}
