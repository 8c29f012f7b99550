// Counts the frames an X client shows: every drawing request that reaches
// the first top-level window mapped on DISPLAY, as the X server's damage
// reports see it, whatever the client draws with. Prints the count of each
// whole second, one line a second, until the window goes.
//   frame_counter > counts.txt
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <stdio.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static Window mappedTopLevel(Display* display) {
    Window root, parent, *children = NULL, found = 0;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

static int ignoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    int eventBase = 0, errorBase = 0;
    if (display == NULL || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        fprintf(stderr, "frame_counter: no X display with the damage extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    Window window = 0;
    while ((window = mappedTopLevel(display)) == 0) {
        usleep(10000);
    }
    XSelectInput(display, window, StructureNotifyMask);
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XFlush(display);

    const int fd = ConnectionNumber(display);
    double second = now() + 1.0;
    long frames = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify || event.type == UnmapNotify) {
                return 0;
            }
            // One request may damage several rectangles; the last says so.
            if (event.type == eventBase + XDamageNotify && !((XDamageNotifyEvent*)&event)->more) {
                ++frames;
            }
        }
        for (double t = now(); t >= second; second += 1.0) {
            printf("%ld\n", frames);
            fflush(stdout);
            frames = 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        const double wait = second - now();
        struct timeval timeout = {0, wait > 0 ? (long)(wait * 1e6) : 0};
        select(fd + 1, &readable, NULL, NULL, &timeout);
    }
}
