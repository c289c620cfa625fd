/*
 * Checks that raised signals do nothing inside their handler, and that the next round of
 * main-thread events turns all that came in meanwhile into a single quit with its cause.
 */
#include "Platform/TerminationSignals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

using Cause = platform::TerminationSignals::Cause;

TEST(TerminationSignalsTest, ASignalBecomesOneQuitOnTheMainThreadThatSaysWhoAsked)
{
    // Static, so that the handler can reach it without a capture.
    static std::vector<Cause> quits;
    quits.clear();
    ASSERT_TRUE(platform::TerminationSignals::install([](Cause cause) { quits.push_back(cause); }));
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    EXPECT_TRUE(quits.empty()) << "nothing runs inside the signal handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, std::vector<Cause>{Cause::system}) << "signals arriving together quit once";

    // The user's own interrupt; with the system's among it, the system ended the program.
    const struct {
        std::vector<int> raised;
        Cause cause;
    } cases[] = {{{SIGINT}, Cause::user}, {{SIGHUP}, Cause::system}, {{SIGINT, SIGTERM}, Cause::system}};
    for (const auto& [sent, cause] : cases) {
        quits.clear();
        for (const int signal : sent)
            ::raise(signal);
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, std::vector<Cause>{cause}) << sent.size() << " signal(s), first " << sent.front();
    }
    // Signal handlers belong to the whole process, so the defaults go back for whatever runs after
    // this test.
    platform::TerminationSignals::restoreDefaults();
}

} // namespace
