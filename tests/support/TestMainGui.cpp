#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::installProcessServicesListener();
    testing_support::resetProcessServices();
    const int status = RUN_ALL_TESTS();
    // Ended as the player ends: a wall's workers may still be drawing the last test's pictures,
    // and Qt's own statics go at exit under them.
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
    std::fflush(nullptr);
    std::_Exit(status);
}
