#include "uGuiMode.h"

#include <cstdio>

int RunGuiMode(int& argc, char** argv) {
    static_cast<void>(argc);
    static_cast<void>(argv);
    // The main window and the session come next; until then the program says so rather than
    // opening nothing.
    std::fputs("The Quorvane window is not built yet; only the forward-proxy mode runs.\n", stderr);
    return 1;
}
