// PNG pictures decoded into premultiplied 32-bit pixels, drawn through the canvas.
// A picture from the resource pack keeps its bytes and decodes when it is first
// drawn or its pixels are read: an editor decodes only what it shows. A draw of
// part of it decodes only down to the rows it reads, and a later one goes on from
// there (not for an interlaced picture, which decodes whole); a picture stored in
// segments (velum/canvas/PngSegments.h) decodes only the segments a draw reads.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <png.h>

#include <windows.h>

#include "velum/CBaseObject.h"
#include "velum/CDrawContext.h"
#include "velum/VelumTypes.h"
#include "velum/canvas/AggCanvas.h"

namespace Velum {

class CWin32Bitmap;

// A byte source for the PNG decoder; false when fewer than count bytes were delivered.
class IVelumPNGStream {
public:
    virtual ~IVelumPNGStream() = default;
    virtual bool read(uint8_t* buffer, size_t count) = 0;
};

// Bytes of a Win32 resource of type "PNG", by name or by integer id.
struct VelumResourceID {
    int32_t byName = 0;
    union {
        const WCHAR* name;
        uint16_t id;
    };
    VelumResourceID() : name(nullptr) {}
};

class PNGResourceStream : public IVelumPNGStream {
public:
    PNGResourceStream() = default;
    PNGResourceStream(const uint8_t* data, int32_t size) : data_(data), size_(size) {}
    bool open(const VelumResourceID& id);
    bool read(uint8_t* buffer, size_t count) override;
    // The bytes the stream holds in all, read or not.
    int32_t size() const { return size_; }

protected:
    const uint8_t* data_ = nullptr;
    uint32_t position_ = 0;
    int32_t size_ = 0;
};

// Bytes of a resource-pack entry, handed back to the pack when the stream goes.
class PNGNewResourceStream : public PNGResourceStream {
public:
    PNGNewResourceStream() = default;
    ~PNGNewResourceStream() override;
    PNGNewResourceStream(const PNGNewResourceStream&) = delete;
    PNGNewResourceStream& operator=(const PNGNewResourceStream&) = delete;
    bool open(const char* name);
};

class PNGFileStream : public IVelumPNGStream {
public:
    PNGFileStream() = default;
    ~PNGFileStream() override;
    PNGFileStream(const PNGFileStream&) = delete;
    PNGFileStream& operator=(const PNGFileStream&) = delete;
    bool open(const char* path);
    bool read(uint8_t* buffer, size_t count) override;

private:
    FILE* file_ = nullptr;
};

// The width and height a PNG entry of the open pack declares, read from its
// header without decoding it; false for an entry that is missing or no PNG.
bool readPngEntrySize(const char* name, int32_t& width, int32_t& height);

class CBitmap : public CBaseObject {
public:
    // An empty bitmap to draw into through its own context; it has no pixels until setSize.
    CBitmap();
    // An empty bitmap of that size, as CBitmap() then setSize.
    CBitmap(int32_t width, int32_t height);
    CBitmap(const char* name, bool fromFile);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset);
    virtual void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset);
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha);
    virtual void drawStretched(CDrawContext* context, const CRect& source, const CRect& destination);
    virtual int32_t loadFromFile(const char* path);
    virtual void reset();
    // Starts a decode: reads the header, sets the pixel layout and makes the
    // pixels the rows are then read into.
    virtual void decode(png_structp png, png_infop info);
    virtual int32_t loadFromWin32Resource(const VelumResourceID& id);
    // Takes the entry's bytes and its header's size now (not loaded for a missing
    // entry or a bad header); the pixels are decoded as far as draws and reads
    // need, and a body that does not decode leaves the picture empty and not
    // loaded once the decode reaches the damage.
    virtual void loadFromResourcePack(const char* name);
    // 1 when the whole image decoded; 0, leaving the bitmap empty, otherwise.
    virtual int32_t loadFromStream(IVelumPNGStream* stream);

    // Replaces the pixels by a zeroed area of that size (rows bottom-up) bound to the canvas.
    void setSize(int32_t width, int32_t height);
    // Copies the pixels of rect (in the context canvas's pixel coordinates, clipped to it)
    // to point of this bitmap, without blending.
    void grabFromContext(CDrawContext* context, const CRect& rect, const CPoint& point);
    // Blends each pixel of rect (clipped to the image) toward its grey (r + g + b) / 3 by amount 0 .. 1.
    void desaturateRect(const CRect& rect, float amount);

    bool isLoaded() const { return loaded_.load(std::memory_order_acquire); }
    double getWidth() const { return width_; }
    double getHeight() const { return height_; }
    // The image with at least its rows top .. rows - 1 decoded, for a draw that
    // reads no others: a pack picture decodes only so far (any thread).
    const CanvasImage& getImageRows(int32_t rows, int32_t top = 0) const;
    // Rows decoded so far: all of a whole picture, fewer while a pack picture
    // decodes on demand, none of an empty one.
    int32_t getDecodedRows() const;
    // These three decode a pack picture not yet decoded (any thread; once).
    const CanvasImage& getImage() const;
    CDrawContext* getDrawContext();
    CAggCanvas* getCanvas() const;

private:
    struct Decoder;
    struct Segmented;

    bool beginDraw(CDrawContext* context, CRect& saved);
    // Sets up a decode of its stream into fresh pixels; false when the header does not decode.
    bool startDecoder(Decoder& decoder);
    // Reads the rows above `rows` not read yet, converted as they come, and the
    // end of the stream after the last; an interlaced picture is read whole.
    // False when the body does not decode.
    static bool readRows(Decoder& decoder, uint32_t rows);
    // Makes a whole decode's pixels the picture's, replacing the old ones.
    void adopt(Decoder& decoder);
    void adoptPixels(CWin32Bitmap* pixels);
    // Decodes a pending pack picture down to at least `rows` rows, or whole; one
    // stored in segments only from row `top`.
    void decodePending(int32_t rows = INT32_MAX, int32_t top = 0) const;
    void continuePending(int32_t rows);
    void continueSegments(uint32_t first, uint32_t last);
    // What a failed pack decode leaves: an empty picture, its pixels kept for readers.
    void abandonPending(CWin32Bitmap* target);
    void dropPending();
    // image_, or no image once a picture is not loaded.
    const CanvasImage& shownImage() const;

    CDrawContext context_;
    std::atomic<bool> loaded_{false};
    double width_ = 0.0;
    double height_ = 0.0;
    CWin32Bitmap* pixels_ = nullptr;
    CanvasImage image_;
    CAggCanvas* canvas_ = nullptr;
    // The decode that decode() sets up.
    Decoder* decoding_ = nullptr;
    // A pack entry's bytes until they are decoded, and the decode going through
    // them (under decodeLock_).
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    using PackBytes = std::unique_ptr<uint8_t[], FreeBytes>;
    PackBytes pendingBytes_;
    size_t pendingSize_ = 0;
    Decoder* pending_ = nullptr;
    // A pack picture stored in segments: set when it loads, kept until the next
    // load, as readers look at which segments are ready without the lock.
    Segmented* segmented_ = nullptr;
    std::atomic<bool> hasPending_{false};
    // Rows of image_ written while a pack picture decodes (a count of them, for
    // one in segments); image_ is read only once this is 1 or more, or a segment
    // is ready, or hasPending_ is false.
    std::atomic<int32_t> rowsReady_{0};
    // The pixels of a pack decode that met damage: rows of them may still be
    // drawn on other threads, so they go only with the picture or its next load.
    CWin32Bitmap* abandoned_ = nullptr;
    std::mutex decodeLock_;
};

}  // namespace Velum
