// A QCoreApplication for the stores' main-thread publication, then GoogleTest.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    // The core refuses to start without the remote sandbox switch.
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "1", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
