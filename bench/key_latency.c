// Times key presses to the screen: in the first viewable top-level window on
// DISPLAY (made 640x480), presses Down and Up in turn through XTEST, at a
// random phase against the refresh, and polls the window's pixels where the
// cursor lands until they change. Prints one latency in milliseconds a line.
//   key_latency PRESSES SETTLE_SECONDS > latencies.txt
// SETTLE_SECONDS: the wait after the window shows, for the game's title.
// Where the cursor lands is learnt first: the pixels that move by themselves
// with the cursor on its first item (a blinking cursor, say), then with it on
// the second; the pixels that move only in one of them are where it is.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kWidth = 640, kHeight = 480 };

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void sleepMs(double ms) {
    struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (double)(time_t)(ms / 1e3) * 1e3) * 1e6)};
    nanosleep(&t, NULL);
}

static Window viewableTopLevel(Display* display) {
    Window root, parent, *children = NULL, found = 0;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.width > 1) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

typedef struct {
    int x, y, width, height;
} Box;

// The window's pixels inside the box, one uint32_t each, into `out`.
static int grab(Display* display, Window window, Box box, uint32_t* out) {
    XImage* image = XGetImage(display, window, box.x, box.y, (unsigned)box.width,
                              (unsigned)box.height, AllPlanes, ZPixmap);
    if (image == NULL) {
        return 0;
    }
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            out[y * box.width + x] = (uint32_t)XGetPixel(image, x, y);
        }
    }
    XDestroyImage(image);
    return 1;
}

static void tap(Display* display, KeyCode key, int pressed) {
    XTestFakeKeyEvent(display, key, pressed ? True : False, CurrentTime);
    XSync(display, False);
}

// Marks in `moving` each pixel that changes over about half a second.
static void markMoving(Display* display, Window window, unsigned char* moving) {
    const Box whole = {0, 0, kWidth, kHeight};
    static uint32_t first[kWidth * kHeight], later[kWidth * kHeight];
    memset(moving, 0, kWidth * kHeight);
    grab(display, window, whole, first);
    for (int sample = 0; sample < 30; ++sample) {
        sleepMs(17);
        grab(display, window, whole, later);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            moving[i] |= later[i] != first[i];
        }
    }
}

// The box around the pixels that move in `here` and not in `there`; `mask`
// keeps which of them, the rest of the box is not compared.
static Box landingBox(const unsigned char* here, const unsigned char* there, unsigned char* mask) {
    Box box = {kWidth, kHeight, 0, 0};
    int right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int i = y * kWidth + x;
            mask[i] = here[i] && !there[i];
            if (mask[i]) {
                box.x = x < box.x ? x : box.x;
                box.y = y < box.y ? y : box.y;
                right = x > right ? x : right;
                bottom = y > bottom ? y : bottom;
            }
        }
    }
    box.width = right - box.x + 1;
    box.height = bottom - box.y + 1;
    return box;
}

static int changed(const uint32_t* before, const uint32_t* now, const unsigned char* mask,
                   Box box) {
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            const int i = y * box.width + x;
            if (mask[(box.y + y) * kWidth + box.x + x] && before[i] != now[i]) {
                return 1;
            }
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    const int presses = argc > 1 ? atoi(argv[1]) : 30;
    const double settleSeconds = argc > 2 ? atof(argv[2]) : 8;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    Window window = 0;
    for (int tries = 0; tries < 600 && !window; ++tries) {
        window = viewableTopLevel(display);
        if (!window) {
            sleepMs(50);
        }
    }
    if (!window) {
        fprintf(stderr, "no window\n");
        return 1;
    }
    XResizeWindow(display, window, kWidth, kHeight);
    XSync(display, False);
    sleepMs(settleSeconds * 1000);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const KeyCode down = XKeysymToKeycode(display, XK_Down);
    const KeyCode up = XKeysymToKeycode(display, XK_Up);

    static unsigned char onFirst[kWidth * kHeight], onSecond[kWidth * kHeight];
    static unsigned char toSecond[kWidth * kHeight], toFirst[kWidth * kHeight];
    markMoving(display, window, onFirst);
    tap(display, down, 1);
    sleepMs(80);
    tap(display, down, 0);
    sleepMs(400);
    markMoving(display, window, onSecond);
    tap(display, up, 1);
    sleepMs(80);
    tap(display, up, 0);
    sleepMs(400);
    const Box downBox = landingBox(onSecond, onFirst, toSecond);
    const Box upBox = landingBox(onFirst, onSecond, toFirst);
    if (downBox.width <= 0 || upBox.width <= 0) {
        fprintf(stderr, "the cursor did not move: no place to watch\n");
        return 1;
    }
    fprintf(stderr, "watching %dx%d at %d,%d (Down) and %dx%d at %d,%d (Up)\n", downBox.width,
            downBox.height, downBox.x, downBox.y, upBox.width, upBox.height, upBox.x, upBox.y);

    uint32_t* before = malloc(sizeof(uint32_t) * kWidth * kHeight);
    uint32_t* now = malloc(sizeof(uint32_t) * kWidth * kHeight);
    srand((unsigned)nowMs());
    int timedOut = 0;
    for (int press = 0; press < presses; ++press) {
        const int goingDown = press % 2 == 0;
        const Box box = goingDown ? downBox : upBox;
        const unsigned char* mask = goingDown ? toSecond : toFirst;
        const KeyCode key = goingDown ? down : up;
        // Settled, then a random phase within a 60 Hz frame.
        sleepMs(250 + (double)rand() / RAND_MAX * 1000.0 / 60.0);
        grab(display, window, box, before);
        const double pressedAt = nowMs();
        tap(display, key, 1);
        double latency = -1;
        while (nowMs() - pressedAt < 1000) {
            if (grab(display, window, box, now) && changed(before, now, mask, box)) {
                latency = nowMs() - pressedAt;
                break;
            }
            sleepMs(0.2);
        }
        sleepMs(50);
        tap(display, key, 0);
        if (latency < 0) {
            ++timedOut;
            fprintf(stderr, "press %d: no change within a second\n", press + 1);
            continue;
        }
        printf("%.2f\n", latency);
        fflush(stdout);
    }
    free(before);
    free(now);
    XCloseDisplay(display);
    return timedOut > presses / 4 ? 1 : 0;
}
