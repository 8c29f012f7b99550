/*
 * Runs a private Xvfb process and acts as an X client of it, to find, drive and read back the
 * windows of other processes. The constructor starts the server, learns its display number through
 * a pipe and connects; the destructor disconnects before it stops the server. Requests on a single
 * window go through refused(), which turns Xlib's asynchronous errors into a plain answer by
 * comparing a process-wide error count. Keys are typed by running xdotool against the same
 * display.
 */
#include "support/XServer.h"

#include "support/ChildProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vivo::test {

namespace {

Display* displayOf(void* display) {
    return static_cast<Display*>(display);
}

// Windows come and go while the test looks (SDL makes and drops helper
// windows as it starts): a request on one that has gone is no failure of the
// test, only of that request, which the caller learns from the count.
int xErrors = 0;

// Xlib's default handler ends the process on a protocol error; this one lets the test go on. Xlib
// ignores the returned value.
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

// Answers -1 when the window has no such property or it is not a single 32-bit value, so the
// result matches no real process id.
long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits, hence the cast
        // to long below.
        if (items == 1 && format == 32) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

} // namespace

XServer::XServer(const std::string& screen) {
    int ready[2];
    if (::pipe(ready) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Xvfb writes its display number to the descriptor once it listens.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    server_ = pid;
    // The number ends with a newline. If Xvfb cannot be run, the child exits and the pipe reaches
    // its end with nothing read; that works only because the parent has closed its own write end.
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    name_ = ":" + number;
    XSetErrorHandler(&countXError);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open the X display " + name_);
    }
    Display* display = displayOf(display_);
    // Asks for map events of the root's direct children; topLevelMaps() counts these, so it must
    // be selected before any app starts.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
}

template <typename Request> bool XServer::refused(Request&& request) {
    Display* display = displayOf(display_);
    // X errors arrive later than the calls that cause them. The first sync collects those of
    // earlier requests before the count is taken, the second those of this one: with 3 errors
    // before and 4 after, the request was refused.
    XSync(display, False);
    const int before = xErrors;
    const bool took = request(display);
    XSync(display, False);
    return !took || xErrors != before;
}

int XServer::topLevelMaps() {
    Display* display = displayOf(display_);
    XSync(display, False);
    // Empties the event queue and adds to a running total, so a window that is unmapped and mapped
    // again counts twice.
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
            ++topLevelMaps_;
        }
    }
    return topLevelMaps_;
}

XServer::~XServer() {
    if (display_ != nullptr) {
        XCloseDisplay(displayOf(display_));
    }
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
}

std::optional<XServer::WindowId> XServer::waitForWindowOf(pid_t pid,
                                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto window = mappedWindowOf(pid)) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void XServer::press(const std::vector<std::string>& keys, std::chrono::milliseconds held) {
    std::vector<std::string> commands;
    // For "Down" and "z" held 150 ms, one xdotool run gets: keydown Down, keydown z, sleep
    // 0.150000, keyup z, keyup Down, sleep 0.150000.
    for (const auto& key : keys) {
        commands.insert(commands.end(), {"keydown", key});
    }
    commands.insert(commands.end(), {"sleep", std::to_string(held.count() / 1000.0)});
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        commands.insert(commands.end(), {"keyup", *key});
    }
    // Released as long again, so that the next press is a press of its own.
    commands.insert(commands.end(), {"sleep", std::to_string(held.count() / 1000.0)});
    const auto typed =
        runChild("/usr/bin/xdotool", commands, std::chrono::seconds(30), {{"DISPLAY", name_}});
    if (typed.exitCode != 0) {
        throw std::runtime_error("xdotool could not type: " + typed.err);
    }
}

bool XServer::focus(WindowId window) {
    return !refused([&](Display* display) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        return true;
    });
}

bool XServer::resize(WindowId window, unsigned width, unsigned height) {
    return !refused([&](Display* display) {
        XResizeWindow(display, window, width, height);
        return true;
    });
}

std::optional<std::string> XServer::windowName(WindowId window) {
    std::optional<std::string> name;
    const bool failed = refused([&](Display* display) {
        char* text = nullptr;
        if (XFetchName(display, window, &text) == 0 || text == nullptr) {
            return false;
        }
        name = text;
        XFree(text);
        return true;
    });
    // A name may have been fetched and an error still counted, so the refusal decides.
    return failed ? std::nullopt : name;
}

std::optional<XPicture> XServer::capture(WindowId window) {
    std::optional<XPicture> picture;
    const bool failed = refused([&](Display* display) {
        XWindowAttributes attributes{};
        // XGetImage on a window that is not viewable is a protocol error, so the state is checked
        // first. The window can still go in between, which the null check and the error count
        // cover.
        if (XGetWindowAttributes(display, window, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return false;
        }
        XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        picture = XPicture{attributes.width, attributes.height, {}};
        picture->pixels.reserve(size_t(attributes.width) * size_t(attributes.height));
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                // Keeps the low 24 bits, since a pixel value may carry more above the colour.
                picture->pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
            }
        }
        XDestroyImage(image);
        return true;
    });
    return failed ? std::nullopt : picture;
}

std::optional<XServer::WindowId> XServer::mappedWindowOf(pid_t pid) {
    Display* display = displayOf(display_);
    // With True the atom is looked up but not created: None means that no client has named it yet,
    // so no window can carry a process id.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return std::nullopt;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<WindowId> found;
    // Looks only at direct children of the root, from the bottom of the stack up, and stops at the
    // first match. A child that vanishes meanwhile fails its attribute request and is passed over.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && windowPid(display, children[i], pidAtom) == pid) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace vivo::test
