// The program (build/varnel) as a process of its own, started in a folder with no command line, for the tests
// whose point is the process: its exit status, its end on signals, what its starter gave it.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace support {

// The program beside the test programs' folder: <build>/varnel for <build>/tests/test_<name>.
std::string ProgramPath();

struct ProcessEnd {
    bool ended = false; // it exited by itself
    int status = -1;    // the exit status when it exited
    int signal = 0;     // the signal that ended it, when one did
    std::string stderrText;
};

struct ProgramStart {
    // The view: "headless", or "" for the real window (on Qt's offscreen platform in tests).
    std::string view = "headless";
    // A starter the program runs under, with its arguments (nohup, a shell); the program's path follows them.
    std::vector<std::string> starter;
};

// Killed when it has not ended in time.
class ProgramRun {
public:
    explicit ProgramRun(const std::string& dir, const ProgramStart& start = ProgramStart());
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Ends the program at once, as a user's kill or a power cut would.
    void Kill();
    void Signal(int sig);
    // Whether it still runs (it has not ended, or ended and was not waited for).
    bool Running() const;
    // What it has written to standard error so far.
    std::string StderrText() const;
    // Waits for its end; kills it with SIGKILL when it has not ended within the time.
    ProcessEnd Wait(int timeoutMs);

private:
    std::string m_errPath;
    pid_t m_pid = -1;
};

// True once the program has opened its end of the pseudo-terminal (it sets 9600 baud there).
bool WaitPortOpened(int slaveFd, int timeoutMs);

} // namespace support
