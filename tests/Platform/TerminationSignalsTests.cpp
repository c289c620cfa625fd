#include "Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignalsTest, ASignalBecomesOneQuitOnTheMainThread)
{
    static int quits = 0;
    quits = 0;
    ASSERT_TRUE(platform::TerminationSignals::install([] { ++quits; }));
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    EXPECT_EQ(quits, 0) << "nothing runs inside the signal handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1) << "signals arriving together quit once";
    ::raise(SIGINT);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 2);
    platform::TerminationSignals::restoreDefaults();
}

} // namespace
