// Drags one file onto a window of an X display and drops it there, as a file manager does, for
// the end-to-end test of the window's drop handling (Xvfb has no drag source of its own).
//   x_drop FILE WINDOW-ID   drops FILE at the centre of window WINDOW-ID
//   x_drop FILE X Y         drops FILE at the point (X, Y) of the screen
// The target is the window with the XdndAware property under the point, found as a drag source
// finds it, so that a drop on the wrong spot misses as it would for a user. The pointer is moved
// to the point first: a real drop happens where the pointer is, and the program may open a menu
// there. The file is offered as text/uri-list only, with the action XdndActionCopy.
// Status 0 once the target has said that it took the drop; 1 when it refused the file or the
// drop, or did not answer within 30 seconds; 2 is a usage error; 3 means the display could not
// be opened or the file does not exist.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;
constexpr int kTrouble = 3;
constexpr long kVersion = 5;
constexpr auto kPatience = std::chrono::seconds(30);

using Clock = std::chrono::steady_clock;

struct Atoms {
    Atom aware, proxy, selection, enter, position, status, leave, drop, finished, copy, uriList, targets, stamp;

    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          proxy(XInternAtom(d, "XdndProxy", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)),
          targets(XInternAtom(d, "TARGETS", False)),
          stamp(XInternAtom(d, "X_DROP_TIME", False)) {}
};

// The file's URI as text/uri-list carries it: every byte but the unreserved ones and the slashes
// percent-encoded (a space, a '%', a '#' and UTF-8 alike), the line ended by CR LF.
std::string UriList(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            std::strchr("-._~/", byte) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "\r\n";
}

std::optional<long> CardinalProperty(Display* display, Window window, Atom name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, name, 0, 1, False, type, &actual, &format, &count, &remaining, &data) ==
            Success &&
        data != nullptr && actual == type && format == 32 && count == 1) {
        value = *reinterpret_cast<const long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

class Drag {
public:
    Drag(Display* display, std::string uriList)
        : m_display(display),
          m_atoms(display),
          m_uriList(std::move(uriList)),
          m_source(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)) {
        XSelectInput(display, m_source, PropertyChangeMask);
    }

    // The window that takes drops under the root point (x, y): the deepest one with XdndAware,
    // as a toplevel may sit inside a window manager's frame.
    Window TargetAt(int x, int y) const {
        const Window root = DefaultRootWindow(m_display);
        Window target = None;
        for (Window window = root;;) {
            int childX = 0, childY = 0;
            Window child = None;
            if (!XTranslateCoordinates(m_display, root, window, x, y, &childX, &childY, &child) || child == None) {
                return target;
            }
            if (CardinalProperty(m_display, child, m_atoms.aware, XA_ATOM)) {
                target = child;
            }
            window = child;
        }
    }

    int Run(Window target, int x, int y) {
        const std::optional<long> theirVersion = CardinalProperty(m_display, target, m_atoms.aware, XA_ATOM);
        const std::optional<long> proxy = CardinalProperty(m_display, target, m_atoms.proxy, XA_WINDOW);
        m_target = target;
        m_messagesTo = proxy ? static_cast<Window>(*proxy) : target;
        m_time = ServerTime();
        XSetSelectionOwner(m_display, m_atoms.selection, m_source, m_time);
        if (XGetSelectionOwner(m_display, m_atoms.selection) != m_source) {
            std::fprintf(stderr, "x_drop: cannot own XdndSelection\n");
            return kTrouble;
        }
        XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
        const long version = theirVersion && *theirVersion < kVersion ? *theirVersion : kVersion;
        Send(m_atoms.enter, {static_cast<long>(m_source), version << 24, static_cast<long>(m_atoms.uriList), 0, 0});
        Send(m_atoms.position, {static_cast<long>(m_source), 0, (long{x} << 16) | y, static_cast<long>(m_time),
                                static_cast<long>(m_atoms.copy)});
        const std::optional<XClientMessageEvent> status = AwaitMessage(m_atoms.status, "XdndStatus");
        if (!status) {
            Send(m_atoms.leave, {static_cast<long>(m_source), 0, 0, 0, 0});
            return kRefused;
        }
        if ((status->data.l[1] & 1) == 0) {
            std::fprintf(stderr, "x_drop: window 0x%lx refused the file (XdndStatus without acceptance)\n", target);
            Send(m_atoms.leave, {static_cast<long>(m_source), 0, 0, 0, 0});
            return kRefused;
        }
        Send(m_atoms.drop, {static_cast<long>(m_source), 0, static_cast<long>(m_time), 0, 0});
        const std::optional<XClientMessageEvent> finished = AwaitMessage(m_atoms.finished, "XdndFinished");
        if (!finished) {
            return kRefused;
        }
        if (version >= 5 && (finished->data.l[1] & 1) == 0) {
            std::fprintf(stderr, "x_drop: window 0x%lx refused the drop (XdndFinished without acceptance)\n", target);
            return kRefused;
        }
        return 0;
    }

private:
    // A timestamp of the server's own: the target asks for the data as of the drop's time, which
    // must not come before the moment the selection was taken.
    Time ServerTime() {
        XChangeProperty(m_display, m_source, m_atoms.stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent event{};
        XWindowEvent(m_display, m_source, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    void Send(Atom type, const std::initializer_list<long>& data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const long value : data) {
            event.xclient.data.l[i++] = value;
        }
        XSendEvent(m_display, m_messagesTo, False, NoEventMask, &event);
        XFlush(m_display);
    }

    // Serves the file to the target meanwhile: it may read it before it answers a position.
    std::optional<XClientMessageEvent> AwaitMessage(Atom type, const char* name) {
        const Clock::time_point deadline = Clock::now() + kPatience;
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event{};
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest) {
                    Answer(event.xselectionrequest);
                } else if (event.type == ClientMessage && event.xclient.message_type == type &&
                           static_cast<Window>(event.xclient.data.l[0]) == m_target) {
                    return event.xclient;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                std::fprintf(stderr, "x_drop: window 0x%lx sent no %s within %lld s\n", m_target, name,
                             static_cast<long long>(kPatience.count()));
                return std::nullopt;
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(left));
        }
    }

    void Answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property != None ? request.property : request.target;
        const bool ours = request.selection == m_atoms.selection;
        if (ours && request.target == m_atoms.targets) {
            const Atom offered[] = {m_atoms.targets, m_atoms.uriList};
            XChangeProperty(m_display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (ours && request.target == m_atoms.uriList) {
            XChangeProperty(m_display, request.requestor, reply.property, m_atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_uriList.data()),
                            static_cast<int>(m_uriList.size()));
        } else {
            reply.property = None;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }

    Display* m_display;
    Atoms m_atoms;
    std::string m_uriList;
    Window m_source;
    Window m_target = None;
    Window m_messagesTo = None;
    Time m_time = CurrentTime;
};

bool ParseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 0);
    return end != text && *end == '\0';
}

// The centre of WINDOW in root coordinates; false when it is not on the display.
bool CentreOf(Display* display, Window window, int& x, int& y) {
    XWindowAttributes attributes{};
    Window child = None;
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                                 attributes.height / 2, &x, &y, &child) != 0;
}

int OnError(Display* display, XErrorEvent* error) {
    // A window destroyed while the tree is walked (a tooltip, a dialog just closed) is no target.
    if (error->error_code == BadWindow) {
        return 0;
    }
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "x_drop: X error: %s (request %d)\n", text, error->request_code);
    std::exit(kTrouble);
}

}  // namespace

int main(int argc, char** argv) {
    long first = 0, second = 0;
    if ((argc != 3 && argc != 4) || !ParseNumber(argv[2], first) || (argc == 4 && !ParseNumber(argv[3], second))) {
        std::fprintf(stderr, "usage: x_drop FILE WINDOW-ID | x_drop FILE X Y\n");
        return kUsage;
    }
    char path[PATH_MAX] = {};
    if (::realpath(argv[1], path) == nullptr) {
        std::fprintf(stderr, "x_drop: cannot drop '%s': %s\n", argv[1], std::strerror(errno));
        return kTrouble;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_drop: cannot open the X display '%s'\n", XDisplayName(nullptr));
        return kTrouble;
    }
    XSetErrorHandler(OnError);
    int x = static_cast<int>(first), y = static_cast<int>(second);
    if (argc == 3 && !CentreOf(display, static_cast<Window>(first), x, y)) {
        std::fprintf(stderr, "x_drop: there is no window 0x%lx\n", first);
        return kTrouble;
    }
    Drag drag(display, UriList(path));
    const Window target = drag.TargetAt(x, y);
    if (target == None) {
        std::fprintf(stderr, "x_drop: no window at (%d, %d) takes drops (none has XdndAware)\n", x, y);
        return kRefused;
    }
    const int status = drag.Run(target, x, y);
    XCloseDisplay(display);
    return status;
}
