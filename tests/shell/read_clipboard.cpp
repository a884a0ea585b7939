// Prints the X clipboard's text (as UTF-8) to standard output; exit status 1 when no program
// holds the clipboard or it gives no text. The end-to-end test reads the error box with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "read_clipboard: cannot open the X display\n");
        return 1;
    }
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "READ_CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None) {
        XCloseDisplay(display);
        return 1;
    }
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
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return status;
}
