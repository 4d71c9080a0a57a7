// Events of the layer's windows, keys as Windows virtual keys, and files dropped from
// other programs (the drag-and-drop protocol's target side, "text/uri-list").
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstring>

#include "x11_state.h"

namespace qor_x11 {

namespace {

// acceptDrops announces this version, and handleClientMessage ignores a drag that enters with a
// higher one.
constexpr long kDndVersion = 5;

// Takes the keysym with modifiers applied (effective) and the one of the bare key (base). Letters
// and digits go by base, so Shift+1, whose effective keysym is '!', still gives 0x31. The keypad
// goes by effective, because Num Lock changes its meaning: the 7 key gives 0x67 with it and, as
// XK_KP_Home, 0x24 without. Keys not listed give 0.
int virtualKeyOf(KeySym effective, KeySym base) {
    if (base >= XK_a && base <= XK_z) return static_cast<int>(0x41 + (base - XK_a));
    if (base >= XK_0 && base <= XK_9) return static_cast<int>(0x30 + (base - XK_0));
    if (effective >= XK_KP_0 && effective <= XK_KP_9) return static_cast<int>(0x60 + (effective - XK_KP_0));
    if (effective >= XK_F1 && effective <= XK_F12) return static_cast<int>(0x70 + (effective - XK_F1));
    switch (effective) {
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Clear:
    case XK_KP_Begin: return 0x0C;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Pause: return 0x13;
    case XK_Escape: return 0x1B;
    case XK_space:
    case XK_KP_Space: return 0x20;
    case XK_Prior:
    case XK_KP_Prior: return 0x21;
    case XK_Next:
    case XK_KP_Next: return 0x22;
    case XK_End:
    case XK_KP_End: return 0x23;
    case XK_Home:
    case XK_KP_Home: return 0x24;
    case XK_Left:
    case XK_KP_Left: return 0x25;
    case XK_Up:
    case XK_KP_Up: return 0x26;
    case XK_Right:
    case XK_KP_Right: return 0x27;
    case XK_Down:
    case XK_KP_Down: return 0x28;
    case XK_Select: return 0x29;
    case XK_Execute: return 0x2B;
    case XK_Print: return 0x2C;
    case XK_Insert:
    case XK_KP_Insert: return 0x2D;
    case XK_Delete:
    case XK_KP_Delete: return 0x2E;
    case XK_Help: return 0x2F;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Separator: return 0x6C;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_Shift_L:
    case XK_Shift_R: return 0x10;
    case XK_Control_L:
    case XK_Control_R: return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 0x12;
    default: break;
    }
    // Punctuation goes by the bare key as well: Shift and the semicolon key type a colon but still
    // give 0xBA.
    switch (base) {
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    default: return 0;
    }
}

// Picks one to four bytes by the size of the code: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
// Codes from 0x110000 up lie outside Unicode and append nothing.
void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a key types: Latin-1 and Unicode keysyms; none for control keys.
unsigned long characterOf(KeySym keysym) {
    // In these ranges keysyms equal their Latin-1 codes; the gap from 0x7F to 0x9F holds control
    // codes.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    // Unicode keysyms are the code point plus 0x01000000, so 0x010020AC gives 0x20AC.
    if ((keysym & 0xFF000000ul) == 0x01000000ul) return keysym & 0x00FFFFFFul;
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return '0' + (keysym - XK_KP_0);
    switch (keysym) {
    case XK_KP_Decimal: return '.';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Multiply: return '*';
    case XK_KP_Divide: return '/';
    case XK_KP_Space: return ' ';
    // Return, Tab, Backspace, arrows and the like end here; translate then leaves the text empty.
    default: return 0;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local paths of a "text/uri-list": file URIs only, percent escapes decoded.
std::vector<std::string> filesOf(const std::string& list) {
    std::vector<std::string> files;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        // A last line without a line feed counts too.
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // Lines of a URI list end in CR LF; the CR would otherwise become part of the file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 7, "file://") != 0) continue;
        // "file://host/path": the path starts at the first slash after the host.
        const size_t slash = line.find('/', 7);
        if (slash == std::string::npos) continue;
        const std::string host = line.substr(7, slash - 7);
        // A file on another host has no local path, so its line is skipped and the rest of the
        // list still counts.
        if (!host.empty() && host != "localhost") continue;
        std::string path;
        bool bad = false;
        for (size_t i = slash; i < line.size(); ++i) {
            if (line[i] == '%') {
                // Both digits must lie inside the line, so a "%4" at its end is malformed. A bad
                // first digit makes lo -1 too, which is why testing lo covers both. The whole URI
                // is then dropped, not half decoded.
                const int hi = i + 2 < line.size() ? hexValue(line[i + 1]) : -1;
                const int lo = hi >= 0 ? hexValue(line[i + 2]) : -1;
                if (lo < 0) {
                    bad = true;
                    break;
                }
                // "%20" gives 2 * 16 + 0 = 32, a space.
                const char decoded = static_cast<char>(hi * 16 + lo);
                // A zero byte would cut the path short wherever it is used as a C string.
                if (decoded == 0) {
                    bad = true;
                    break;
                }
                path += decoded;
                i += 2;
            } else {
                path += line[i];
            }
        }
        if (!bad) files.push_back(path);
    }
    return files;
}

// Answers the program the drag comes from. The receiver is read from c.drag.source, so an answer
// has to go out before the drag state is reset. The flush matters because the source waits for
// these answers.
void sendToSource(Connection& c, Window target, Atom type, long l1, long l2, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = c.display;
    e.xclient.window = c.drag.source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(target);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = 0;
    e.xclient.data.l[4] = l4;
    XSendEvent(c.display, c.drag.source, False, NoEventMask, &e);
    XFlush(c.display);
}

bool offersFiles(Connection& c, const XClientMessageEvent& enter) {
    const Atom uri = c.atoms.uriList;
    // With bit 0 clear the message itself carries up to three types, in l[2] to l[4]. With it set
    // there are more, and the full list is a property on the source's window.
    if (!(enter.data.l[1] & 1)) {
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom>(enter.data.l[i]) == uri) return true;
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(c.display, static_cast<Window>(enter.data.l[0]), c.atoms.xdndTypeList, 0, 1024, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, 8 bytes each on 64-bit Linux, so
        // reading it as 32-bit values would go wrong.
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found |= atoms[i] == uri;
    }
    if (data) XFree(data);
    // The source's window may be gone by now; its error must not be left for a later check.
    trapped(c.display);
    return found;
}

// Copies the present drag state into an event, so it has to be called before c.drag is reset.
Event dragEvent(Connection& c, Event::Type type) {
    Event out;
    out.type = type;
    out.window = c.drag.target;
    out.x = c.drag.x;
    out.y = c.drag.y;
    out.rootX = c.drag.rootX;
    out.rootY = c.drag.rootY;
    out.files = c.drag.files;
    return out;
}

// The order counts: the event copies the files, the source gets its answer, and only then is the
// state cleared. A drop whose list gave no paths is still reported as kDrop, but the source hears
// that it was not taken.
void finishDrop(Connection& c, Event& out) {
    const bool taken = !c.drag.files.empty();
    out = dragEvent(c, Event::kDrop);
    sendToSource(c, c.drag.target, c.atoms.xdndFinished, taken ? 1 : 0, 0,
                 taken ? static_cast<long>(c.atoms.xdndActionCopy) : 0);
    c.drag = DragState{};
}

// Drag messages become events once the file list has come; the answers to the source go
// from here.
bool handleClientMessage(Connection& c, const XClientMessageEvent& m, Event& out) {
    const Atoms& a = c.atoms;
    const Window target = m.window;
    if (m.message_type == a.xdndEnter) {
        // The top byte holds the source's version: 0x05000001 >> 24 is 5 and accepted, 6 would be
        // ignored.
        if ((m.data.l[1] >> 24) > kDndVersion) return false;
        // A new drag replaces whatever an earlier one left behind, even one that never ended.
        c.drag = DragState{};
        c.drag.source = static_cast<Window>(m.data.l[0]);
        c.drag.target = target;
        c.drag.offersFiles = offersFiles(c, m);
        return false;
    }
    // Messages without an accepted enter, or from another source than the current one, are
    // ignored.
    if (!c.drag.source || static_cast<Window>(m.data.l[0]) != c.drag.source) return false;
    if (m.message_type == a.xdndPosition) {
        c.drag.target = target;
        // The screen position is packed as x in the upper and y in the lower 16 bits: 0x012C0064
        // is 300, 100.
        c.drag.rootX = static_cast<int>((m.data.l[2] >> 16) & 0xFFFF);
        c.drag.rootY = static_cast<int>(m.data.l[2] & 0xFFFF);
        Window child = 0;
        XTranslateCoordinates(c.display, c.root, target, c.drag.rootX, c.drag.rootY, &c.drag.x, &c.drag.y, &child);
        // Positions keep coming (bit 1); the whole window answers the same.
        sendToSource(c, target, a.xdndStatus, c.drag.offersFiles ? 3 : 2, 0,
                     c.drag.offersFiles ? static_cast<long>(a.xdndActionCopy) : 0);
        if (!c.drag.offersFiles) return false;
        // The list is asked for once per drag, at the first position, because that message brings
        // the time stamp the request needs. It comes back as a SelectionNotify for
        // handleSelection; until then positions are answered to the source but not reported.
        if (!c.drag.requested) {
            c.drag.requested = true;
            XConvertSelection(c.display, a.xdndSelection, a.uriList, a.dropProperty, target,
                              static_cast<Time>(m.data.l[3]));
            XFlush(c.display);
            return false;
        }
        if (!c.drag.filesKnown) return false;
        out = dragEvent(c, c.drag.entered ? Event::kDragOver : Event::kDragEnter);
        c.drag.entered = true;
        return true;
    }
    if (m.message_type == a.xdndLeave) {
        // Read before the reset. A leave is reported only when the window was told of the drag's
        // enter, so the two stay paired.
        const bool entered = c.drag.entered;
        out = dragEvent(c, Event::kDragLeave);
        c.drag = DragState{};
        return entered;
    }
    if (m.message_type == a.xdndDrop) {
        // A drop meets one of three states: the list is there and the drop is finished now; the
        // list is still on its way and handleSelection finishes later; or no list was ever asked
        // for and the drop is refused.
        if (c.drag.filesKnown && c.drag.entered) {
            finishDrop(c, out);
            return true;
        }
        if (c.drag.requested && !c.drag.filesKnown) {
            c.drag.dropped = true;
            return false;
        }
        sendToSource(c, target, a.xdndFinished, 0, 0, 0);
        const bool entered = c.drag.entered;
        out = dragEvent(c, Event::kDragLeave);
        c.drag = DragState{};
        return entered;
    }
    return false;
}

// Accepts only the answer to this drag's own request. After a leave or a new enter the state is
// reset and requested is false, so a late answer is ignored.
bool handleSelection(Connection& c, const XSelectionEvent& s, Event& out) {
    if (!c.drag.requested || c.drag.filesKnown || s.requestor != c.drag.target || s.selection != c.atoms.xdndSelection)
        return false;
    std::string list;
    // None means the source could not deliver the list. The drag then goes on with no files, and a
    // drop is answered as not taken.
    if (s.property != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 16 MB are read. The True deletes the property
        // once it has been read to its end.
        if (XGetWindowProperty(c.display, s.requestor, s.property, 0, 1 << 22, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 8)
            list.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
    }
    c.drag.files = filesOf(list);
    c.drag.filesKnown = true;
    c.drag.entered = true;
    out = dragEvent(c, Event::kDragEnter);
    // The drop came before the list, so one message yields two events: the enter goes out now and
    // the drop waits in c.pending, which nextEvent empties first. The enter had to be built above,
    // because finishDrop clears the drag state.
    if (c.drag.dropped) {
        Event drop;
        finishDrop(c, drop);
        c.pending.push_back(drop);
    }
    return true;
}

// Button, motion, crossing and key events carry the same pointer fields.
template <class PointerEvent>
void copyPointer(const PointerEvent& from, Event& out) {
    out.x = from.x;
    out.y = from.y;
    out.rootX = from.x_root;
    out.rootY = from.y_root;
    out.state = from.state;
    out.time = from.time;
}

// False means that the event is used up with nothing to report, and nextEvent goes on to the next
// one. Drag messages and selection answers are checked against the drag state; other events must
// belong to a window in c.windows, which drops those still queued for a destroyed window.
bool translate(Connection& c, XEvent& e, Event& out) {
    if (e.type == ClientMessage) return handleClientMessage(c, e.xclient, out);
    if (e.type == SelectionNotify) return handleSelection(c, e.xselection, out);
    if (!c.windows.count(e.xany.window)) return false;
    out = Event{};
    out.window = e.xany.window;
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease:
        out.type = e.type == ButtonPress ? Event::kButtonPress : Event::kButtonRelease;
        copyPointer(e.xbutton, out);
        out.button = e.xbutton.button;
        return true;
    case MotionNotify: {
        // Only the latest of a run of moves counts.
        if (XPending(c.display)) {
            XEvent next;
            XPeekEvent(c.display, &next);
            // Only the very next event is looked at, and it stays in the queue. With move, click,
            // move the first move is still reported, so the pointer's position before the click is
            // not lost.
            if (next.type == MotionNotify && next.xmotion.window == e.xmotion.window) return false;
        }
        out.type = Event::kMotion;
        copyPointer(e.xmotion, out);
        return true;
    }
    case EnterNotify:
    case LeaveNotify:
        out.type = e.type == EnterNotify ? Event::kEnter : Event::kLeave;
        copyPointer(e.xcrossing, out);
        out.inferior = e.xcrossing.detail == NotifyInferior;
        return true;
    case KeyPress:
    case KeyRelease: {
        out.type = e.type == KeyPress ? Event::kKeyPress : Event::kKeyRelease;
        char buffer[32];
        KeySym effective = 0;
        // The buffer is not used: the text is made from the keysym, which also reaches characters
        // beyond Latin-1.
        XLookupString(&e.xkey, buffer, sizeof buffer, &effective, nullptr);
        const KeySym base = XLookupKeysym(&e.xkey, 0);
        out.virtualKey = virtualKeyOf(effective, base);
        out.keycode = e.xkey.keycode;
        // Control combinations type nothing: Ctrl+C gives the virtual key 0x43 and empty text.
        // Releases carry text just as presses do.
        if (!(e.xkey.state & ControlMask))
            if (const unsigned long ch = characterOf(effective)) appendUtf8(out.text, ch);
        copyPointer(e.xkey, out);
        return true;
    }
    case FocusIn:
    case FocusOut:
        // Grabs move the focus only for their duration; the other details tell windows
        // that only lie between the old and the new focus, or under the pointer.
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return false;
        if (e.xfocus.detail != NotifyAncestor && e.xfocus.detail != NotifyNonlinear &&
            e.xfocus.detail != NotifyInferior)
            return false;
        out.type = e.type == FocusIn ? Event::kFocusIn : Event::kFocusOut;
        out.inferior = e.xfocus.detail == NotifyInferior;
        return true;
    // One repaint can arrive as several rectangles; each becomes an event of its own.
    case Expose:
        out.type = Event::kExpose;
        out.x = e.xexpose.x;
        out.y = e.xexpose.y;
        out.width = e.xexpose.width;
        out.height = e.xexpose.height;
        return true;
    default: return false;
    }
}

}  // namespace

void internAtoms(Connection& c) {
    // The order has to match the members of Atoms, which are filled by position below. A further
    // name also needs the array size, the count in the call and the initializer changed. One call
    // for all names saves a round trip for each.
    const char* names[] = {"XdndAware",    "XdndEnter",      "XdndPosition",  "XdndStatus",
                           "XdndLeave",    "XdndDrop",       "XdndFinished",  "XdndSelection",
                           "XdndTypeList", "XdndActionCopy", "text/uri-list", "QOR_DROP"};
    Atom atoms[12];
    XInternAtoms(c.display, const_cast<char**>(names), 12, False, atoms);
    c.atoms = Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],  atoms[5],
                    atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
}

void acceptDrops(WindowId window) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !c.windows.count(static_cast<Window>(window))) return;
    // Xlib expects format 32 data as long values, hence unsigned long and not a 32-bit type. Drag
    // sources look for this property before they send an enter.
    const unsigned long version = kDndVersion;
    XChangeProperty(d, static_cast<Window>(window), c.atoms.xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
}

bool nextEvent(Event& out, int timeoutMs) {
    Display* d = guard();
    if (!d) return false;
    Connection& c = connection();
    // Events made earlier, such as a drop that followed its enter, go before anything newer from
    // the server.
    if (!c.pending.empty()) {
        out = c.pending.front();
        c.pending.pop_front();
        return true;
    }
    // Fixed once before the loop: events that translate swallows would otherwise start the wait
    // anew. A timeout of zero or less still goes through what has already arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        // Xlib's own queue has to be empty before polling, since events it has already read no
        // longer make the descriptor readable. XPending also sends buffered requests.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (translate(c, e, out)) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal the loop looks at the queue
        // and the clock again.
        poll(&p, 1, static_cast<int>(left));
    }
}

}  // namespace qor_x11
