// Pixel surfaces and their transfer to windows, through shared memory when the server offers it.
#include "x11_state.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace qor_x11 {

struct Buffer {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    unsigned long pendingPut = 0;  // the serial of a put the server may still be reading
};

struct Surface {
    Buffer buffers[2];
    int count = 1;
    int current = 0;
    bool shared = false;
    int width = 0;
    int height = 0;
    // What the last frame drew into the current buffer; the other one lacks it.
    int drawnX = 0, drawnY = 0, drawnWidth = 0, drawnHeight = 0;
};

void probeSharedMemory(Connection& c) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    c.sharedMemory = XShmQueryExtension(c.display) && XShmQueryVersion(c.display, &major, &minor, &pixmaps);
}

namespace {

bool attachShared(Connection& c, Buffer& s, int width, int height) {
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
    return true;
}

bool makePlain(Connection& c, Buffer& s, int width, int height) {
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

Surface* createSurface(int width, int height, bool frames) {
    if (!guard() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    Connection& c = connection();
    auto* s = new Surface;
    s->width = width;
    s->height = height;
    s->shared = c.sharedMemory && attachShared(c, s->buffers[0], width, height);
    if (!s->shared && !makePlain(c, s->buffers[0], width, height)) {
        delete s;
        return nullptr;
    }
    // A plain put copies the pixels out at once: only shared ones gain a second buffer.
    if (s->shared && frames && attachShared(c, s->buffers[1], width, height)) s->count = 2;
    ++c.surfaces;
    return s;
}

void destroySurface(Surface* s) {
    if (!s) return;
    Connection& c = connection();
    if (!guard()) return;
    if (s->shared) {
        for (int i = 0; i < s->count; ++i) XShmDetach(c.display, &s->buffers[i].segment);
        XSync(c.display, False);
        c.unsyncedSharedPuts = false;
        for (int i = 0; i < s->count; ++i) {
            shmdt(s->buffers[i].segment.shmaddr);
            s->buffers[i].image->data = nullptr;
        }
    }
    for (int i = 0; i < s->count; ++i) XDestroyImage(s->buffers[i].image);  // frees a plain image's pixels too
    --c.surfaces;
    delete s;
}

uint8_t* surfacePixels(Surface* s) {
    return s ? reinterpret_cast<uint8_t*>(s->buffers[s->current].image->data) : nullptr;
}

int surfaceStride(Surface* s) { return s ? s->buffers[s->current].image->bytes_per_line : 0; }

namespace {

// Clips the rectangle to the surface; false when nothing is left.
bool clipTo(const Surface& s, int& x, int& y, int& width, int& height) {
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > s.width) width = s.width - x;
    if (y + height > s.height) height = s.height - y;
    return width > 0 && height > 0;
}

// Waits, where it must, until the server has read the buffer's last put.
void awaitRead(Display* d, Connection& c, Buffer& b) {
    if (!b.pendingPut) return;
    if (LastKnownRequestProcessed(d) < b.pendingPut) XEventsQueued(d, QueuedAfterReading);
    if (LastKnownRequestProcessed(d) < b.pendingPut) {
        XSync(d, False);
        c.unsyncedSharedPuts = false;
    }
    b.pendingPut = 0;
}

}  // namespace

uint8_t* beginFrame(Surface* s, int x, int y, int width, int height) {
    Display* d = guard();
    if (!s) return nullptr;
    if (!d || s->count < 2) return surfacePixels(s);
    // Nothing to draw: the buffer stays, and nothing waits for the server.
    if (!clipTo(*s, x, y, width, height)) return surfacePixels(s);
    Buffer& from = s->buffers[s->current];
    Buffer& to = s->buffers[1 - s->current];
    awaitRead(d, connection(), to);
    // The other buffer lacks the last frame: what this one does not draw again comes across.
    const bool covered = s->drawnX >= x && s->drawnY >= y && s->drawnX + s->drawnWidth <= x + width &&
                         s->drawnY + s->drawnHeight <= y + height;
    if (s->drawnWidth > 0 && !covered) {
        const int stride = from.image->bytes_per_line;
        const size_t offset = size_t(s->drawnY) * size_t(stride) + size_t(s->drawnX) * 4;
        for (int row = 0; row < s->drawnHeight; ++row)
            std::memcpy(to.image->data + offset + size_t(row) * size_t(stride),
                        from.image->data + offset + size_t(row) * size_t(stride), size_t(s->drawnWidth) * 4);
    }
    s->drawnX = x;
    s->drawnY = y;
    s->drawnWidth = width;
    s->drawnHeight = height;
    s->current = 1 - s->current;
    return surfacePixels(s);
}

void present(WindowId window, Surface* s, int x, int y, int width, int height) {
    Display* d = guard();
    Connection& c = connection();
    if (!d || !s || !c.windows.count(static_cast<Window>(window))) return;
    if (!clipTo(*s, x, y, width, height)) return;
    Buffer& b = s->buffers[s->current];
    if (s->shared && s->count == 2) {
        // The next frame draws into the other buffer; this one is waited for only when drawn into again.
        b.pendingPut = NextRequest(d);
        XShmPutImage(d, static_cast<Window>(window), c.gc, b.image, x, y, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), True);
    } else if (s->shared) {
        XShmPutImage(d, static_cast<Window>(window), c.gc, b.image, x, y, x, y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        c.unsyncedSharedPuts = true;
    } else {
        XPutImage(d, static_cast<Window>(window), c.gc, b.image, x, y, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    c.pixelsSent.fetch_add(static_cast<uint64_t>(width) * static_cast<uint64_t>(height), std::memory_order_relaxed);
    c.puts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace qor_x11
