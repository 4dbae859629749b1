// The end of the program on a signal: SIGTERM (a session ending, kill), SIGINT and SIGHUP close the main
// window as a person would (and first a modal dialog open above it; a message box or file dialog open then
// ends as cancelled), so the program ends as it does then (its transfer stopped, its link and files closed)
// and with status 0. A signal that the program's starter ignored (nohup, a script's background job) stays
// ignored. Another of these signals within a second of the first is the same request (a closed terminal
// sends SIGHUP twice); a later one ends the process at once.
#pragma once

#include "win32.h"

#include <csignal>
#include <thread>

class CloseOnSignals {
public:
    // Installs the handlers; the main window is the first top-level window without owner that
    // `uiThreadId` creates.
    explicit CloseOnSignals(DWORD uiThreadId);
    // Gives the signals back the handling they had before; after a signal, its handler stays for the rest
    // of the process's end.
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    void Watch();

    DWORD m_uiThreadId;
    int m_pipe[2] = {-1, -1};
    std::thread m_watcher;
    // The signals handled here, and the actions they had before.
    struct Taken {
        int sig = 0;
        bool taken = false;
        struct sigaction before = {};
    };
    Taken m_taken[3];
};
