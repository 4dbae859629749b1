// The program's entry.
#include "platform/entry/program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
