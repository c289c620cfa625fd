#pragma once

#include <string>
#include <string_view>
#include <vector>

// The one way every benchmark reads peak memory: the kernel's high-water mark of resident
// memory ("VmHWM"), for this process or for a program it runs.
namespace bench {

// One "Vm…" line of this process's status, in KiB; 0 when absent.
long statusKilobytes(std::string_view field);
long peakKilobytes();
// The peak so far of a program this process started and has not yet reaped.
long peakKilobytes(int pid);
long residentKilobytes();
// Starts the peak afresh from the current resident size.
void resetPeak();

struct ProgramRun {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the program and the children it waited for
    long peakKilobytes = 0;
    bool succeeded = false;
    std::string output;
};

enum class ProgramOutput { discarded, captured };

// Runs a program from an argument list (no shell) and measures its wall time and its own peak.
// Captured output is read once the program has ended, so it must fit a pipe (64 KiB).
// The peak is read as the program exits: a child's rusage would also hold the peak of the
// process that started it, since the kernel carries the old memory's mark across exec.
ProgramRun runProgram(const std::vector<std::string>& arguments, ProgramOutput output = ProgramOutput::discarded);

} // namespace bench
