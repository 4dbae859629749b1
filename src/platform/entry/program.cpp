/*
 * Runs the program. It picks a view by the executable's name and gives up with status 2 when none
 * fits. It registers the resources, then runs the application with the signals closing the main
 * window. The signal handlers are installed on this thread, the one that runs AfxWinMain, so its
 * first top-level window without owner is the main window they close.
 */
#include "platform/entry/program.h"
#include "platform/entry/signals.h"

#include "afx.h"
#include "platform/view/select/select.h"
#include "res/resources.h"

#include <cstdio>
#include <string>

namespace {

// The text after the program's name: the arguments joined with single blanks.
std::string CommandLine(int argc, char** argv)
{
    std::string line;
    // Arguments are joined without quoting, so "a b" as one argument reads the same as two; argc 3
    // with "a", "b" gives "a b".
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

// The executable's name without folder and extension.
std::string AppName(const char* argv0)
{
    std::string name = argv0 ? argv0 : "varnel";
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::size_t dot = name.find_last_of('.');
    // The dot > 0 test keeps a name that only starts with a dot: ".varnel" stays whole,
    // "varnel.bin" becomes "varnel".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    std::string appName = AppName(argc > 0 ? argv[0] : nullptr);
    std::string why;
    std::unique_ptr<platform::view::IView> view = platform::view::SelectView(appName, why);
    if (!view) {
        std::fprintf(stderr, "varnel: %s\n", why.c_str());
        return 2;
    }
    platform::view::SetView(view.get());

    std::string cmdLine = CommandLine(argc, argv);
    platform::RegisterResources(AppResources());
    int code;
    {
        CloseOnSignals closeOnSignals(GetCurrentThreadId());
        code = AfxWinMain(cmdLine.c_str(), appName.c_str());
    }

    // Cleared while `view` still lives; the view object itself is destroyed only on return.
    platform::view::SetView(nullptr);
    return code;
}
