// The X clipboard for the end-to-end test, whose keyboard input goes through it.
//   x_clipboard get        prints the clipboard's text (UTF-8); status 1 when there is none
//   x_clipboard set TEXT   makes TEXT the clipboard's text and returns once it is; a child
//                          process serves it until another program takes the clipboard, or
//                          for at most a minute
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int Get(Display* display, Atom clipboard, Atom utf8) {
    if (XGetSelectionOwner(display, clipboard) == None) {
        return 1;
    }
    const Atom property = XInternAtom(display, "X_CLIPBOARD", False);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XEvent event{};
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    int status = 1;
    if (event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr) {
            std::fwrite(data, 1, count, stdout);
            status = 0;
        }
        if (data != nullptr) {
            XFree(data);
        }
    }
    return status;
}

// Answers requests for the clipboard until another program owns it.
void Serve(Display* display, Atom clipboard, Atom utf8, std::string_view text) {
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom plainUtf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
    const Atom offered[] = {targets, utf8, plainUtf8};
    for (;;) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            return;
        }
        if (event.type != SelectionRequest) {
            continue;
        }
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property != None ? request.property : request.target;
        if (request.selection != clipboard) {
            reply.property = None;
        } else if (request.target == targets) {
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (request.target == utf8 || request.target == plainUtf8) {
            XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else {
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool get = argc == 2 && std::strcmp(argv[1], "get") == 0;
    const bool set = argc == 3 && std::strcmp(argv[1], "set") == 0;
    if (!get && !set) {
        std::fprintf(stderr, "usage: x_clipboard get | x_clipboard set TEXT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_clipboard: cannot open the X display\n");
        return 1;
    }
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (get) {
        const int status = Get(display, clipboard, utf8);
        XCloseDisplay(display);
        return status;
    }

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "x_clipboard: cannot take the clipboard\n");
        return 1;
    }
    XFlush(display);
    std::fflush(nullptr);
    if (::fork() != 0) {
        // The clipboard is ours: the caller may paste. The connection stays open for the
        // child, so nothing is closed or freed here (nor counted as a leak).
        ::_exit(0);
    }
    ::alarm(60);
    for (int fd = 0; fd <= 2; ++fd) {
        ::close(fd);  // so that the caller's output pipes see their end
    }
    Serve(display, clipboard, utf8, argv[2]);
    XCloseDisplay(display);
    return 0;
}
