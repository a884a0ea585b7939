// Looks at the windows of an X display for the tests that drive the real window; they poll it.
// A window destroyed while it is being read (a dialog just answered, its completion list)
// counts as gone: `xdotool search` dies of that BadWindow error instead, with the status of
// "no match", and a window on screen goes unseen.
//   x_window find REGEX   prints the id of every viewable window whose title (_NET_WM_NAME,
//                         else WM_NAME) matches the extended regular expression REGEX, one a
//                         line; status 1 when none does
//   x_window shown ID     status 0 when window ID is viewable, 1 when it is unmapped or gone
// Status 2 is a usage error; 3 means the display could not be opened or answered with another
// X error, so that neither is ever taken for a missing window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <regex.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int kNone = 1;
constexpr int kUsage = 2;
constexpr int kTrouble = 3;

bool g_trouble = false;

int OnError(Display* display, XErrorEvent* error) {
    // A window destroyed between the moment it was listed and the moment it is read.
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        return 0;
    }
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "x_window: X error: %s (request %d)\n", text, error->request_code);
    g_trouble = true;
    return 0;
}

int OnConnectionLost(Display*) {
    std::fprintf(stderr, "x_window: lost the connection to the X display\n");
    ::_exit(kTrouble);
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::optional<std::string> Property(Display* display, Window window, Atom name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (data != nullptr && type != None && format == 8) {
        value.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

struct Search {
    Display* display;
    const regex_t* pattern;
    Atom netWmName;
    int found = 0;

    bool Matches(Window window) const {
        std::optional<std::string> title = Property(display, window, netWmName);
        if (!title) {
            title = Property(display, window, XA_WM_NAME);
        }
        return title && regexec(pattern, title->c_str(), 0, nullptr, 0) == 0;
    }

    // Only a viewable window has viewable children, so the walk goes no deeper than those.
    void Walk(Window parent) {
        Window root = None, grandparent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, parent, &root, &grandparent, &children, &count) == 0) {
            return;  // gone meanwhile
        }
        for (unsigned int i = 0; i < count; ++i) {
            if (!Viewable(display, children[i])) {
                continue;
            }
            if (Matches(children[i])) {
                std::printf("%lu\n", children[i]);
                ++found;
            }
            Walk(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
};

int Find(Display* display, const char* expression) {
    regex_t pattern{};
    if (const int error = regcomp(&pattern, expression, REG_EXTENDED | REG_NOSUB); error != 0) {
        char text[256] = {};
        regerror(error, &pattern, text, sizeof text);
        std::fprintf(stderr, "x_window: bad regular expression '%s': %s\n", expression, text);
        return kUsage;
    }
    Search search{display, &pattern, XInternAtom(display, "_NET_WM_NAME", False)};
    search.Walk(DefaultRootWindow(display));
    regfree(&pattern);
    return search.found > 0 ? 0 : kNone;
}

}  // namespace

int main(int argc, char** argv) {
    const bool find = argc == 3 && std::strcmp(argv[1], "find") == 0;
    const bool shown = argc == 3 && std::strcmp(argv[1], "shown") == 0;
    char* end = nullptr;
    const Window window = shown ? std::strtoul(argv[2], &end, 0) : None;
    if ((!find && !shown) || (shown && (end == argv[2] || *end != '\0'))) {
        std::fprintf(stderr, "usage: x_window find REGEX | x_window shown WINDOW-ID\n");
        return kUsage;
    }
    std::setlocale(LC_ALL, "");  // titles are UTF-8, and so are the expressions
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window: cannot open the X display '%s'\n", XDisplayName(nullptr));
        return kTrouble;
    }
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnConnectionLost);
    const int status = find ? Find(display, argv[2]) : (Viewable(display, window) ? 0 : kNone);
    XSync(display, False);
    std::fflush(stdout);
    XCloseDisplay(display);
    return g_trouble ? kTrouble : status;
}
