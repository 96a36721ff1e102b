// Closes a window as a user would with its title bar's close button: waits until a top-level window
// whose title is the first argument is shown on the display of $DISPLAY, then sends it the window
// manager's WM_DELETE_WINDOW request. Says "SHOWN <id>" once it saw the window. Exit code 0 when the
// request was sent, 1 when no such window showed within the seconds of the second argument (10);
// then it lists the display's top-level windows on its error output.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The program being watched creates and destroys windows of its own (its splash, menus, tool tips)
// while this one looks through them: a window gone between the listing and a question about it is
// no error here, it is simply not the one looked for. Xlib's own handler would end this process with
// code 1 on the first such reply, which looked just like "no window showed".
int gErrors = 0;

int CountError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

std::string WindowTitle(Display* aDisplay, Window aWindow) {
    const Atom utf8 = XInternAtom(aDisplay, "UTF8_STRING", False);
    const Atom netName = XInternAtom(aDisplay, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(aDisplay, aWindow, netName, 0, 1024, False, utf8, &type, &format,
                                         &count, &after, &data) == Success;
    std::string title;
    if (read && data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (!title.empty()) {
        return title;
    }
    // No UTF-8 name: the older WM_NAME.
    char* name = nullptr;
    if (XFetchName(aDisplay, aWindow, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

struct TTopLevel {
    Window Id = 0;
    std::string Title;
    int MapState = IsUnmapped;
    int Width = 0;
    int Height = 0;
    // Tool tips, balloons and pop-up menus: no window manager ever manages them, so no title bar
    // closes them, whatever their title.
    bool OverrideRedirect = false;
};

// The root's children that still exist, with their titles and map states (there is no window
// manager, so the program's windows are among them).
std::vector<TTopLevel> TopLevels(Display* aDisplay) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TTopLevel> found;
    if (XQueryTree(aDisplay, DefaultRootWindow(aDisplay), &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(aDisplay, children[i], &attributes) == 0) {
            continue; // gone meanwhile
        }
        found.push_back({children[i], WindowTitle(aDisplay, children[i]), attributes.map_state,
                         attributes.width, attributes.height, attributes.override_redirect != False});
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// A mapped window with that title that a window manager would manage, or 0.
Window FindShownWindow(Display* aDisplay, const std::string& aTitle) {
    for (const TTopLevel& window : TopLevels(aDisplay)) {
        if (window.MapState == IsViewable && !window.OverrideRedirect && window.Title == aTitle) {
            return window.Id;
        }
    }
    return 0;
}

const char* MapStateName(int aState) {
    switch (aState) {
    case IsViewable:
        return "IsViewable";
    case IsUnviewable:
        return "IsUnviewable";
    default:
        return "IsUnmapped";
    }
}

// What the display held when the wait ended: the reason a window was not found shows there.
void ListTopLevels(Display* aDisplay, const std::string& aTitle, int aSeconds) {
    std::fprintf(stderr,
                 "x11_close_window: no shown window titled \"%s\" within %d s; the top-level windows:\n",
                 aTitle.c_str(), aSeconds);
    for (const TTopLevel& window : TopLevels(aDisplay)) {
        std::fprintf(stderr, "  0x%lx \"%s\" %dx%d %s%s\n", window.Id, window.Title.c_str(), window.Width,
                     window.Height, MapStateName(window.MapState),
                     window.OverrideRedirect ? " (unmanaged)" : "");
    }
    std::fprintf(stderr, "x11_close_window: %d X errors on windows gone while they were looked at\n",
                 gErrors);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x11_close_window <title> [seconds]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    XSetErrorHandler(CountError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_close_window: cannot open the display\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Window window = 0;
    while ((window = FindShownWindow(display, title)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window == 0) {
        ListTopLevels(display, title, seconds);
        XCloseDisplay(display);
        return 1;
    }
    std::printf("SHOWN %lu\n", window);
    std::fflush(stdout);
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const int errorsBefore = gErrors;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    const bool sent = gErrors == errorsBefore;
    if (!sent) {
        std::fprintf(stderr, "x11_close_window: the window 0x%lx went before the request reached it\n",
                     window);
    }
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
