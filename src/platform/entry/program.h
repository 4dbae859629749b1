// The program as its entry runs it: the view, the resources and the application object.
#pragma once

// Runs the program with its command line (argv[0] is the program's file); returns its exit status.
int RunProgram(int argc, char** argv);
