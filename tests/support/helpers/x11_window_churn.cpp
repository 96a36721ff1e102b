// A stand-in for a program at start on the display of $DISPLAY: for the seconds of the first argument
// it creates and destroys short-lived top-level windows as fast as the server takes them (as a
// program's splash, menus and tool tips come and go). With a title as the second argument it also
// maps a window of its own after the milliseconds of the third argument, gives it that title the
// milliseconds of the fourth argument after mapping it, and exits 0 once that window is asked to
// close (WM_DELETE_WINDOW); exit code 1 when the time ran out before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x11_window_churn <seconds> [title show-after-ms title-after-ms]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(std::atoi(argv[1]));
    const std::string title = argc > 2 ? argv[2] : "";
    const auto showAt = start + std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 0);
    const auto titleAfter = std::chrono::milliseconds(argc > 4 ? std::atoi(argv[4]) : 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_window_churn: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window own = 0;
    if (!title.empty()) {
        own = XCreateSimpleWindow(display, root, 0, 0, 200, 100, 0, 0, 0);
        Atom protocols[] = {deleteWindow};
        XSetWMProtocols(display, own, protocols, 1);
    }
    bool mapped = false;
    bool named = false;
    auto mappedAt = start;
    while (std::chrono::steady_clock::now() < deadline) {
        const Window passing = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        XStoreName(display, passing, "passing");
        XMapWindow(display, passing);
        XSync(display, False);
        XDestroyWindow(display, passing);
        XSync(display, False);
        const auto now = std::chrono::steady_clock::now();
        if (own != 0 && !mapped && now >= showAt) {
            XMapWindow(display, own);
            mapped = true;
            mappedAt = now;
        }
        if (mapped && !named && now >= mappedAt + titleAfter) {
            XStoreName(display, own, title.c_str());
            XChangeProperty(display, own, XInternAtom(display, "_NET_WM_NAME", False),
                            XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()),
                            static_cast<int>(title.size()));
            XSync(display, False);
            named = true;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.window == own &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                XCloseDisplay(display);
                return 0;
            }
        }
    }
    XCloseDisplay(display);
    return own != 0 ? 1 : 0;
}
