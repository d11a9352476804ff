// A system tray of the kind an X desktop without a StatusNotifierItem host
// has (XEmbed): it owns the screen's tray selection and docks the icons that
// ask, side by side from its left end, closing the gap when one goes. It sits
// at the bottom right corner of an 800x600 screen and writes
// "ready X Y WIDTH HEIGHT WINDOW" (its place and its window) on stdout once it
// is the tray; the first icon's top left corner is then (X + 4, Y + 4), 24
// pixels square.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 96, kHeight = 32, kLeft = 800 - kWidth, kTop = 600 - kHeight;
constexpr int kIcon = 24, kGap = 4;
constexpr long kRequestDock = 0;

void layOut(Display* display, const std::vector<Window>& icons) {
    int x = kGap;
    for (const Window icon : icons) {
        XMoveResizeWindow(display, icon, x, kGap, kIcon, kIcon);
        x += kIcon + kGap;
    }
    XSync(display, False);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window root = DefaultRootWindow(display);
    const Window tray = XCreateSimpleWindow(display, root, kLeft, kTop, kWidth, kHeight, 0, 0, 0x808080);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, tray, CWOverrideRedirect, &attributes);
    // An icon that goes (destroyed, or taken out by its program) leaves the row.
    XSelectInput(display, tray, SubstructureNotifyMask);
    XMapWindow(display, tray);
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) return 2;
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &manager);
    XSync(display, False);
    std::printf("ready %d %d %d %d %lu\n", kLeft, kTop, kWidth, kHeight, tray);
    std::fflush(stdout);
    std::vector<Window> icons;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == kRequestDock) {
            const auto icon = static_cast<Window>(event.xclient.data.l[2]);
            XReparentWindow(display, icon, tray, 0, 0);
            XMapWindow(display, icon);
            icons.push_back(icon);
            layOut(display, icons);
            continue;
        }
        Window gone = 0;
        if (event.type == DestroyNotify) gone = event.xdestroywindow.window;
        if (event.type == ReparentNotify && event.xreparent.parent != tray) gone = event.xreparent.window;
        if (gone && std::find(icons.begin(), icons.end(), gone) != icons.end()) {
            icons.erase(std::remove(icons.begin(), icons.end(), gone), icons.end());
            layOut(display, icons);
        }
    }
}
