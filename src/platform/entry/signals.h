// The end of the program on a signal: SIGTERM (a session ending, kill), SIGINT and SIGHUP close the main
// window as a person would (and first a modal dialog open above it), so the program ends as it does then (its
// transfer stopped, its link and files closed) and with status 0. A second signal ends the process at once.
#pragma once

#include "win32.h"

#include <thread>

class CloseOnSignals {
public:
    // Installs the handlers; the main window is the first top-level window without owner that
    // `uiThreadId` creates.
    explicit CloseOnSignals(DWORD uiThreadId);
    // Restores the signals' default handling.
    ~CloseOnSignals();
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    void Watch();

    DWORD m_uiThreadId;
    int m_pipe[2] = {-1, -1};
    std::thread m_watcher;
};
