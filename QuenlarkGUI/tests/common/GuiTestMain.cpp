// GoogleTest entry for tests that need a QGuiApplication. Defaults to the
// offscreen platform so no display is needed.
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Quit as the application does, so its quit handlers run (child processes
    // ended, the process pool drained) before statics go away under a worker
    // thread still finishing a command line.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return result;
}
