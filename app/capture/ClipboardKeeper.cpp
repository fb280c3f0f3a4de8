#include "app/capture/ClipboardKeeper.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace clipboardKeeper {

namespace {

namespace fs = std::filesystem;

// A paste whose window has gone meanwhile draws an X error; the keeper has
// nothing to do about it and must not die of the default handler's exit.
int ignoreError(Display*, XErrorEvent*) { return 0; }

bool readFile(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A server time stamp for taking the selection, from a property change of our
// own window, as the inter-client conventions ask instead of CurrentTime.
Time serverTime(Display* display, Window window) {
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
        XWindowEvent(display, window, PropertyChangeMask, &event);
    } while (event.type != PropertyNotify);
    return event.xproperty.time;
}

}  // namespace

bool handOver(const std::vector<Format>& formats, const std::string& program) {
    if (formats.empty()) return false;
    std::error_code error;
    std::string folder = (fs::temp_directory_path(error) / "tokworld-clipboard-XXXXXX").string();
    if (error || !::mkdtemp(folder.data())) return false;

    std::vector<std::string> arguments{program, keeperOption};
    bool written = true;
    for (std::size_t i = 0; i < formats.size() && written; ++i) {
        const std::string path = (fs::path(folder) / std::to_string(i)).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(formats[i].second.data()),
                  static_cast<std::streamsize>(formats[i].second.size()));
        written = static_cast<bool>(out.flush());
        arguments.push_back(formats[i].first);
        arguments.push_back(path);
    }

    pid_t child = -1;
    int status = -1;
    if (written) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_t actions;
        posix_spawnattr_init(&attributes);
        // Its own session, so that a signal to the program's terminal or
        // process group does not end the keeper with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        // Nothing else of the program's: the keeper may live for hours, and a
        // file it inherited (the trace, a capture, the display's connection)
        // would stay open, and its disk space taken, for as long.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        status = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    if (status != 0) {
        fs::remove_all(folder, error);
        return false;
    }
    return true;
}

int serve(int argc, const char* const* argv) {
    std::vector<Format> formats;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::vector<unsigned char> bytes;
        const bool read = readFile(argv[i + 1], bytes);
        std::error_code error;
        fs::remove(argv[i + 1], error);
        fs::remove(fs::path(argv[i + 1]).parent_path(), error);  // once empty
        if (read) formats.emplace_back(argv[i], std::move(bytes));
    }
    if (formats.empty()) return 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    XSetErrorHandler(ignoreError);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom timestamp = XInternAtom(display, "TIMESTAMP", False);
    std::vector<Atom> formatAtoms;
    for (const Format& format : formats) formatAtoms.push_back(XInternAtom(display, format.first.c_str(), False));

    const Time since = serverTime(display, window);
    XSetSelectionOwner(display, clipboard, window, since);
    if (XGetSelectionOwner(display, clipboard) != window) {
        XCloseDisplay(display);
        return 1;
    }
    // A property must fit in one request; the pictures of this program are far
    // smaller, and a larger one is refused rather than sent in pieces.
    long maxRequest = XExtendedMaxRequestSize(display);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(display);
    const std::size_t maxBytes = static_cast<std::size_t>(maxRequest) * 4 - 1024;

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) break;
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Clients older than the conventions name no property: use the target.
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == clipboard) {
            if (request.target == targets) {
                std::vector<long> list{static_cast<long>(targets), static_cast<long>(timestamp)};
                for (const Atom atom : formatAtoms) list.push_back(static_cast<long>(atom));
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.property = property;
            } else if (request.target == timestamp) {
                const long value = static_cast<long>(since);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&value), 1);
                reply.property = property;
            } else {
                for (std::size_t i = 0; i < formats.size(); ++i) {
                    const std::vector<unsigned char>& bytes = formats[i].second;
                    if (formatAtoms[i] != request.target || bytes.size() > maxBytes) continue;
                    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                    bytes.data(), static_cast<int>(bytes.size()));
                    reply.property = property;
                    break;
                }
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}

}  // namespace clipboardKeeper
