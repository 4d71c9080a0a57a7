/*
 * Shows an effect's editor inside a plain X window while a second thread plays looped audio
 * through the effect at real-time pace. The calling thread owns the X connection, creates the
 * window, opens the editor in it and then alternates between X events and the editor's idle call.
 * That loop ends when the window is closed or when a requested screenshot has been taken. The two
 * threads share the host and an atomic stop flag, and the player is joined before the editor and
 * its window go away.
 */
#include "editor_window.h"

#include <png.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vst2host {

namespace {

// Copies the window's pixels from the X server into packed RGB rows and has libpng write them. On
// failure it fills in the error and returns false.
bool writePng(Display* d, Window w, int width, int height, const std::string& path, std::string& error) {
    XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) {
        error = "cannot read the window's pixels";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Rows follow each other without padding, three bytes a pixel: in a window 400 wide, x
            // = 5, y = 2 starts at byte (800 + 5) * 3 = 2415.
            uint8_t* o = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Reads the pixel as 0xRRGGBB; the casts drop the higher bits, so 0x336699 gives 0x33,
            // 0x66 and 0x99.
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
        }
    XDestroyImage(image);
    png_image png;
    // libpng's simplified API wants the structure zeroed and its version set before use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng work it out from the width, which fits the unpadded rows.
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool runEditor(Host& host, const Audio& audio, VstInt32 blockSize, const EditorOptions& options, std::string& error) {
    AEffect* e = host.effect();
    if (!e || !(e->flags & effFlagsHasEditor)) {
        error = "the effect has no editor";
        return false;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        error = "no X display answers (is DISPLAY set?)";
        return false;
    }
    ERect* rect = nullptr;
    // Used when the effect reports no rectangle. The lower bound of 1 below matters because X
    // refuses a window with a zero side.
    int width = 400, height = 300;
    if (host.dispatch(effEditGetRect, 0, 0, &rect) && rect) {
        width = std::max(1, rect->right - rect->left);
        height = std::max(1, rect->bottom - rect->top);
    }
    const int screen = DefaultScreen(d);
    const Window window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                              BlackPixel(d, screen), BlackPixel(d, screen));
    const std::string title = host.text(effGetEffectName);
    XStoreName(d, window, title.empty() ? "qor-vst2-host" : title.c_str());
    // With this protocol registered, the window manager's close button arrives as a ClientMessage
    // instead of cutting the X connection, which leaves room for an orderly shutdown.
    Atom closeAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, window, &closeAtom, 1);
    XSizeHints* hints = XAllocSizeHints();
    // Equal minimum and maximum sizes ask the window manager to keep the window at the editor's
    // size.
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(d, window, hints);
    XFree(hints);
    XSelectInput(d, window, StructureNotifyMask);
    XMapWindow(d, window);
    // Shown once the server says so, at most a few seconds later.
    for (int i = 0; i < 500; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The X window id itself travels in the pointer argument; it is not the address of a variable.
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        error = "the effect did not open its editor";
        XDestroyWindow(d, window);
        XCloseDisplay(d);
        return false;
    }

    std::atomic<bool> stop{false};
    // The lambda captures locals by reference, so it must be joined before this function returns.
    std::thread player([&] {
        // At least two buffers exist on each side, even for an effect that declares fewer.
        const int channels = std::max(e->numInputs, 2), outs = std::max(e->numOutputs, 2);
        const std::vector<float> silence(static_cast<size_t>(blockSize), 0.0f);
        std::vector<std::vector<float>> in(static_cast<size_t>(channels), silence);
        std::vector<std::vector<float>> out(static_cast<size_t>(outs), silence);
        std::vector<float*> inPointers, outPointers;
        for (auto& c : in) inPointers.push_back(c.data());
        for (auto& c : out) outPointers.push_back(c.data());
        const size_t frames = audio.channels.empty() ? 0 : audio.channels[0].size();
        // The time one block lasts: 512 frames at 44100 Hz take about 11.6 ms. The lower bound of
        // 1 avoids a division by zero.
        const auto period = std::chrono::duration<double>(double(blockSize) / std::max(audio.sampleRate, 1.0));
        auto next = std::chrono::steady_clock::now();
        size_t position = 0;
        while (!stop) {
            for (int c = 0; c < channels; ++c)
                for (VstInt32 i = 0; i < blockSize; ++i) {
                    // Source channels repeat over the effect's inputs: a mono source feeds each of
                    // them, and with a stereo source input 2 gets channel 0 again.
                    const auto& source = audio.channels[size_t(c) % audio.channels.size()];
                    in[size_t(c)][size_t(i)] = frames ? source[(position + size_t(i)) % frames] : 0.0f;
                }
            position = frames ? (position + size_t(blockSize)) % frames : 0;
            host.process(inPointers.data(), outPointers.data(), blockSize);
            // The deadline moves on from the previous deadline, not from the current time, so
            // processing time and late wake-ups do not add up to drift.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });

    bool ok = true;
    for (int tick = 0;; ++tick) {
        bool closed = false;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if ((ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == closeAtom) || ev.type == DestroyNotify)
                closed = true;
        }
        if (closed) break;
        host.dispatch(effEditIdle);
        // With 30 ticks the picture comes after 30 waits of at most 15 ms each, which gives the
        // editor time to draw.
        if (!options.png.empty() && tick >= options.ticks) {
            XSync(d, False);
            ok = writePng(d, window, width, height, options.png, error);
            break;
        }
        // Sleeps until X traffic arrives or 15 ms have passed, so the idle calls continue when no
        // events come.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 15);
    }
    // The order matters: audio processing ends first, then the editor closes while its parent
    // window still exists, and the window and connection go last.
    stop = true;
    player.join();
    host.dispatch(effEditClose);
    XDestroyWindow(d, window);
    XCloseDisplay(d);
    return ok;
}

}  // namespace vst2host
