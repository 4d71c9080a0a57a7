// The layer's one connection and what hangs on it.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "x11/display.h"

namespace qor_x11 {

// A drag from another program over one of the layer's windows.
struct DragState {
    Window source = 0;
    Window target = 0;
    bool offersFiles = false;
    bool requested = false;   // the file list was asked for
    bool filesKnown = false;  // and has come
    bool entered = false;     // the drag has been reported
    bool dropped = false;     // the drop waits for the file list
    int x = 0, y = 0, rootX = 0, rootY = 0;
    std::vector<std::string> files;
};

struct Atoms {
    Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection, xdndTypeList,
        xdndActionCopy, uriList, dropProperty;
};

struct Connection {
    Display* display = nullptr;
    std::thread::id owner;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    bool sharedMemory = false;
    bool unsyncedSharedPuts = false;
    int surfaces = 0;
    int lastError = 0;
    XErrorHandler previousHandler = nullptr;
    std::set<Window> windows;
    Window focusBefore = 0;  // another client's focus window a text field took the keyboard from
    std::map<unsigned, Cursor> cursors;
    DragState drag;
    std::deque<Event> pending;  // events made together with an earlier one
    Atoms atoms{};
    std::atomic<bool> forcedHeadless{false};
    std::atomic<uint64_t> pixelsSent{0}, puts{0}, offThreadCalls{0};
};

Connection& connection();
// The display on the owning thread; null (counting the call) elsewhere or when not connected.
Display* guard();
// Waits for the server and answers whether a request since the last call failed.
bool trapped(Display* display);
void internAtoms(Connection& c);
void probeSharedMemory(Connection& c);

}  // namespace qor_x11
