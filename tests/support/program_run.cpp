/*
 * Starts the built program as a child process in a given folder, with stdin and stdout on
 * /dev/null and stderr written to stderr.txt there, and lets a test signal it, poll it and reap
 * it. The constructor builds environment and argument arrays whose char pointers point into local
 * string vectors; those vectors live until the spawn call has returned. Wait reaps the child once
 * and sets the pid to -1, after which Kill, Signal, Running and Wait do nothing. The destructor
 * calls Wait(0) on a child not yet waited for, which kills it at once unless it has already
 * exited.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace support {

std::string ProgramPath()
{
    // /proc/self/exe is the running test binary, for example <build>/tests/test_x. Two parent_path
    // steps lead to <build>.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "varnel").string();
}

ProgramRun::ProgramRun(const std::string& dir, const ProgramStart& start) : m_errPath(dir + "/stderr.txt")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // Descriptor 2 is opened with truncation, so each run starts with an empty stderr.txt.
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    // The view given in start goes first, and any inherited VARNEL_VIEW is dropped, so an empty
    // view leaves the variable unset in the child.
    std::vector<std::string> env;
    if (!start.view.empty())
        env.push_back("VARNEL_VIEW=" + start.view);
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("VARNEL_VIEW=", 0) != 0)
            env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // With a starter such as nohup, argv[0] is the starter, which posix_spawnp looks up on PATH;
    // the program's path becomes its last argument.
    std::vector<std::string> args = start.starter;
    args.push_back(ProgramPath());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child starts with every signal handled by default, except what the starter chooses.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawnp(&m_pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << args.front();
        // A pid of -1 makes every later call treat the process as absent.
        m_pid = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

ProgramRun::~ProgramRun()
{
    if (m_pid > 0)
        Wait(0);
}

void ProgramRun::Kill() { Signal(SIGKILL); }

void ProgramRun::Signal(int sig)
{
    if (m_pid > 0)
        kill(m_pid, sig);
}

bool ProgramRun::Running() const
{
    if (m_pid <= 0)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves an exited child unreaped so that Wait can still collect its status. si_pid
    // stays 0 while no exit has happened.
    return waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string ProgramRun::StderrText() const
{
    std::ifstream err(m_errPath);
    std::stringstream text;
    text << err.rdbuf();
    return text.str();
}

ProcessEnd ProgramRun::Wait(int timeoutMs)
{
    ProcessEnd end;
    if (m_pid <= 0)
        return end;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int wstatus = 0;
    // The loop polls every 20 ms. Past the deadline, the child is killed and then reaped with a
    // blocking wait, so its status shows SIGKILL.
    while (waitpid(m_pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    end.ended = WIFEXITED(wstatus);
    end.status = end.ended ? WEXITSTATUS(wstatus) : -1;
    end.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    end.stderrText = StderrText();
    return end;
}

bool WaitPortOpened(int slaveFd, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The program opening the port shows up as the slave's output speed becoming 9600, which is
    // checked every 5 ms.
    while (std::chrono::steady_clock::now() < deadline) {
        termios tio{};
        if (tcgetattr(slaveFd, &tio) == 0 && cfgetospeed(&tio) == B9600)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace support
