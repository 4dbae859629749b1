// Helpers of the application's tests: the running main dialog, the port's lock.
#pragma once

#include "app/varneldlg.h"
#include "support/app_fixture.h"

#include <functional>
#include <string>
#include <utility>

// Reads the running program's main dialog on the user-interface thread.
template <typename F>
auto ReadDialog(support::AppRun& app, F read)
{
    decltype(read(std::declval<CVarnelDlg&>())) value{};
    app.robot.OnUi([&] { value = read(*static_cast<CVarnelDlg*>(AfxGetMainWnd())); });
    return value;
}

// The serial device is free when another exclusive open could take it.
bool PortFree(const std::string& path);

// The program's end by `end` (a close, a key, a signal): within `withinMs` of the start of `end` the program
// has ended, with status 0, and its serial device `port` is free. A program that has not ended is a fatal
// failure: call it under ASSERT_NO_FATAL_FAILURE.
void ExpectCleanEnd(support::AppRun& app, const std::string& port, const std::function<void()>& end,
                    long withinMs);
