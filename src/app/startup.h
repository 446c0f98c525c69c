#pragma once

// The program's start: chooses the mode from the arguments before any
// application object exists, then runs it.
int RunProgram(int argc, char *argv[]);
