// Pixel surfaces and their transfer to windows, through shared memory when the server offers it.
#include "x11_state.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace qor_x11 {

struct Surface {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    int width = 0;
    int height = 0;
};

void probeSharedMemory(Connection& c) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    c.sharedMemory = XShmQueryExtension(c.display) && XShmQueryVersion(c.display, &major, &minor, &pixmaps);
}

namespace {

bool attachShared(Connection& c, Surface& s, int width, int height) {
    s.image = XShmCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, nullptr, &s.segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!s.image) return false;
    const size_t bytes = static_cast<size_t>(s.image->bytes_per_line) * static_cast<size_t>(height);
    s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        XDestroyImage(s.image);
        s.image = nullptr;
        return false;
    }
    s.segment.shmaddr = static_cast<char*>(shmat(s.segment.shmid, nullptr, 0));
    s.segment.readOnly = False;
    bool attached = s.segment.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        s.image->data = s.segment.shmaddr;
        // A server on another machine cannot attach: the image falls back to plain transfers.
        attached = XShmAttach(c.display, &s.segment) && !trapped(c.display);
    }
    // Freed by the system once both sides have let go of it.
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (s.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.segment.shmaddr);
        s.image->data = nullptr;
        XDestroyImage(s.image);
        s.image = nullptr;
        return false;
    }
    s.shared = true;
    return true;
}

bool makePlain(Connection& c, Surface& s, int width, int height) {
    const int stride = width * 4;
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(stride) * static_cast<size_t>(height), 1));
    if (!data) return false;
    s.image = XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0, data,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
    if (!s.image) {
        std::free(data);
        return false;
    }
    return true;
}

}  // namespace

Surface* createSurface(int width, int height) {
    if (!guard() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    Connection& c = connection();
    auto* s = new Surface;
    s->width = width;
    s->height = height;
    if (!(c.sharedMemory && attachShared(c, *s, width, height)) && !makePlain(c, *s, width, height)) {
        delete s;
        return nullptr;
    }
    ++c.surfaces;
    return s;
}

void destroySurface(Surface* s) {
    if (!s) return;
    Connection& c = connection();
    if (!guard()) return;
    if (s->shared) {
        XShmDetach(c.display, &s->segment);
        XSync(c.display, False);
        c.unsyncedSharedPuts = false;
        shmdt(s->segment.shmaddr);
        s->image->data = nullptr;
    }
    XDestroyImage(s->image);  // frees a plain image's pixels too
    --c.surfaces;
    delete s;
}

uint8_t* surfacePixels(Surface* s) { return s ? reinterpret_cast<uint8_t*>(s->image->data) : nullptr; }

int surfaceStride(Surface* s) { return s ? s->image->bytes_per_line : 0; }

void present(WindowId window, Surface* s, int x, int y, int width, int height) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !s || !c.windows.count(static_cast<Window>(window))) return;
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > s->width) width = s->width - x;
    if (y + height > s->height) height = s->height - y;
    if (width <= 0 || height <= 0) return;
    if (s->shared) {
        XShmPutImage(d, static_cast<Window>(window), c.gc, s->image, x, y, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        c.unsyncedSharedPuts = true;
    } else {
        XPutImage(d, static_cast<Window>(window), c.gc, s->image, x, y, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    c.pixelsSent.fetch_add(static_cast<uint64_t>(width) * static_cast<uint64_t>(height), std::memory_order_relaxed);
    c.puts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace qor_x11
