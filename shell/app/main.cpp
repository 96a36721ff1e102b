// The program Quorvane. The command line decides what this process is, before any Qt application
// object exists: the browser's sub-process, the forward proxy that the program starts for its
// browser, or the windowed program.
#include "uCommandLine.h"
#include "uExceptions.h"
#include "uForwardProxyMode.h"
#include "uGuiMode.h"
#include "uProcessMode.h"

#include <cstdio>

int main(int argc, char** argv) {
    SetCommandLineArgs(argc, argv);
    switch (ChooseProcessMode()) {
    case TProcessMode::BrowserSubProcess:
        // Qt WebEngine runs its sub-processes from its own program and never from this one.
        return 0;
    case TProcessMode::ForwardProxy:
        try {
            return RunForwardProxyMode(argv[0]);
        } catch (...) {
            std::fprintf(stderr, "Quorvane forward proxy: %s\n",
                         CurrentExceptionMessage().toLocal8Bit().constData());
            return kForwardProxyExitFailed;
        }
    case TProcessMode::Gui:
        break;
    }
    return RunGuiMode(argc, argv);
}
