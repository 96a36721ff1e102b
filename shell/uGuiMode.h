// The windowed program: the process mode that runs when neither the browser's sub-process nor the
// forward proxy is asked for.
#pragma once

// Runs the windowed program to its end and returns the process's exit code.
int RunGuiMode(int& argc, char** argv);
