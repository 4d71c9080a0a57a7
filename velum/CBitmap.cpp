/*
 * Decodes PNG pictures from files, module resources and a resource pack into premultiplied blue,
 * green, red, alpha pixels, and draws them onto other contexts. Files and module resources are
 * decoded at once; a pack picture keeps its compressed bytes and takes its size from the header
 * until a getter or a draw asks for rows. That deferred work runs under decodeLock_, either
 * segment by segment or top down through one libpng decoder, and finished rows are published
 * through atomics so that readers need no lock. A whole picture moves into pixels_ and is bound to
 * canvas_; a failed one clears loaded_, after which the getters return an empty image.
 */
#include "velum/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velum/CDrawContext.h"
#include "velum/CWin32Bitmap.h"
#include "velum/canvas/PngSegments.h"
#include "velum/VelumResources.h"
#include "win32/files_extra.h"

namespace Velum {

using velum_canvas::PngSegments;

// Pictures larger than this on either side are refused before any allocation.
static constexpr png_uint_32 kMaxPictureSide = 32768;

// Streams.

bool PNGResourceStream::read(uint8_t* buffer, size_t count) {
    // Comparing with the bytes that remain, rather than adding to position_, cannot overflow: at
    // position 90 of 100 a count of 10 passes and 11 fails. A refused read leaves the buffer and
    // the position as they were.
    if (!data_ || size_ < 0 || count > static_cast<uint64_t>(size_) - position_) return false;
    std::memcpy(buffer, data_ + position_, count);
    position_ += static_cast<uint32_t>(count);
    return true;
}

bool PNGResourceStream::open(const VelumResourceID& id) {
    position_ = 0;
    uint32_t size = 0;
    const WCHAR* name = id.byName ? id.name : MAKEINTRESOURCEW(id.id);
    data_ = name ? static_cast<const uint8_t*>(findModuleResource(name, u"PNG", &size)) : nullptr;
    // A size that does not fit int32_t counts as no data, and data_ is cleared with it, so read
    // refuses after a failed open.
    size_ = data_ && size <= 0x7fffffffu ? static_cast<int32_t>(size) : 0;
    if (!size_) data_ = nullptr;
    return data_ != nullptr;
}

// The size a PNG's header declares; false for bytes that start no PNG.
static bool pngHeaderSize(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then width at 16 and height at 20, most significant byte first. Bytes 00 00 01 2C
    // there give 300.
    if (!bytes || size < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    auto big = [&](int at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const uint32_t w = big(16), h = big(20);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

// Reads the header bytes alone and decodes no pixels. The two results are written on success only.
bool readPngEntrySize(const char* name, int32_t& width, int32_t& height) {
    PNGNewResourceStream stream;
    uint8_t header[24];
    return stream.open(name) && stream.read(header, sizeof header) &&
           pngHeaderSize(header, sizeof header, width, height);
}

// A pack entry's bytes, taken from the pack where it hands them over, else a copy.
template <class Bytes>
static bool takePackEntry(const char* name, Bytes& bytes, size_t& size) {
    const ResourcePackAccess pack = getResourcePackAccess();
    if (pack.take) {
        uint32_t count = 0;
        // With `take`, ownership of the entry passes to `bytes`. `size` is written even when the
        // result is false, so callers must test the result first.
        bytes.reset(name ? pack.take(name, &count) : nullptr);
        size = count;
        return bytes && count > 0 && count <= 0x7fffffffu;
    }
    PNGNewResourceStream stream;
    if (!stream.open(name)) return false;
    size = size_t(stream.size());
    // The stream hands its entry back to the pack when it goes out of scope, so the bytes have to
    // be copied to outlive this function.
    bytes.reset(static_cast<uint8_t*>(std::malloc(size)));
    return bytes && stream.read(bytes.get(), size);
}

bool PNGNewResourceStream::open(const char* name) {
    const ResourcePackAccess pack = getResourcePackAccess();
    if (!pack.get || !name) return false;
    uint32_t size = 0;
    const uint8_t* bytes = pack.get(name, &size);
    if (!bytes) return false;
    if (size == 0 || size > 0x7fffffffu) {
        // data_ is not set yet, so the destructor would not return these bytes; they go back to
        // the pack here.
        if (pack.release) pack.release(bytes);
        return false;
    }
    data_ = bytes;
    size_ = static_cast<int32_t>(size);
    position_ = 0;
    return true;
}

PNGNewResourceStream::~PNGNewResourceStream() {
    const ResourcePackAccess pack = getResourcePackAccess();
    if (data_ && pack.release) pack.release(data_);
}

bool PNGFileStream::open(const char* path) {
    // Opening again closes the earlier file first, so a null path leaves the stream closed and
    // returns false.
    if (file_) std::fclose(file_);
    // Only a regular file opens, and a FIFO or device never waits.
    file_ = path ? _fsopen(path, "rb", _SH_DENYNO) : nullptr;
    return file_ != nullptr;
}

bool PNGFileStream::read(uint8_t* buffer, size_t count) {
    // A read that ends early counts as failed, even though part of the buffer may be filled.
    return file_ && std::fread(buffer, 1, count, file_) == count;
}

PNGFileStream::~PNGFileStream() {
    if (file_) std::fclose(file_);
}

// Decoding.

static void readFromStream(png_structp png, png_bytep buffer, png_size_t count) {
    auto* stream = static_cast<IVelumPNGStream*>(png_get_io_ptr(png));
    // png_error does not return: it ends in silentError, which jumps to the setjmp last made for
    // this decoder.
    if (!stream->read(buffer, count)) png_error(png, "short read");
}

// The function that made the last setjmp must still be running when this jumps, so code that calls
// into libpng's reading functions sets its own jump point first.
static void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void silentWarning(png_structp, png_const_charp) {}

// Turns red, green, blue, alpha pixels into blue, green, red, alpha with each
// colour scaled by the alpha, (c * a) >> 8.
static void toPremultipliedBgra(uint8_t* pixels, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the alpha lanes are multiplied by 256.
    const __m128i zero = _mm_setzero_si128();
    // _mm_set_epi16 names the highest lane first, so the zeros fall on lanes 3 and 7, the alphas.
    // There the factor becomes 256 instead of the alpha, and (a * 256) >> 8 gives the alpha back
    // unchanged.
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLanes = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    auto convert = [&](__m128i two) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(two, 0xFF), 0xFF);
        const __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLanes);
        // The largest products, 255 * 255 = 65025 and 255 * 256 = 65280, fit 16 unsigned bits, so
        // the low half of the multiplication is the whole result. The shift must be the logical
        // one, as the top bit may be set.
        const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(two, factor), 8);
        // Lanes 0 and 2 of each pixel change places, which swaps red and blue; green and alpha
        // stay.
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(scaled, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    };
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + i * 4);
        const __m128i four = _mm_loadu_si128(at);
        _mm_storeu_si128(
            at, _mm_packus_epi16(convert(_mm_unpacklo_epi8(four, zero)), convert(_mm_unpackhi_epi8(four, zero))));
    }
#endif
    // Takes the last up to three pixels, or all of them without SSE2, and must round as the lanes
    // above do. Red 200, green 100, blue 50, alpha 128 becomes 25, 50, 100, 128. An opaque 255
    // becomes 254, since 65025 >> 8 is 254.
    for (uint8_t* p = pixels + i * 4; i < count; ++i, p += 4) {
        // Red is kept aside because p[0] receives blue before p[2] is written.
        const unsigned a = p[3], red = p[0];
        p[0] = static_cast<uint8_t>((p[2] * a) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * a) >> 8);
        p[2] = static_cast<uint8_t>((red * a) >> 8);
    }
}

static void releaseDecoder(png_structp& png, png_infop& info) {
    // `info` is null when its creation failed after that of `png`. Both are cleared through the
    // references, so ~Decoder does not free them a second time after adopt.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
}

// libpng's state over a stream, and how far its rows are read.
struct CBitmap::Decoder {
    explicit Decoder(IVelumPNGStream* source) : stream(source) {}
    // Reads from memory it does not own: the bytes must outlive the decoder, which is why
    // dropPending deletes pending_ before it resets pendingBytes_.
    Decoder(const uint8_t* bytes, size_t size) : own(bytes, static_cast<int32_t>(size)), stream(&own) {}
    ~Decoder() {
        if (png) releaseDecoder(png, info);
        delete target;
    }
    // `stream` may point at this object's own member, and `target` and `png` are freed by the
    // destructor, so a copy would read through the wrong object and free twice.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    PNGResourceStream own;
    IVelumPNGStream* stream;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Owned here until adopt or a failed continuePending takes it and sets this to null.
    CWin32Bitmap* target = nullptr;
    uint32_t height = 0;
    size_t rowBytes = 0;
    // 1 for a plain picture, 7 for an interlaced one.
    int passes = 1;
    uint32_t rowsRead = 0;
};

// A pack picture stored in segments, and the decode of them (under decodeLock_).
struct CBitmap::Segmented {
    ~Segmented() { delete target; }
    PngSegments segments;  // into the picture's pending bytes
    // One flag for each segment, set with release order after its pixels are final. A thread that
    // reads true with acquire order may draw those rows without the lock.
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::vector<uint32_t> checks;
    // Segments still to decode; at 0 the stored checks are compared and the pixels adopted.
    uint32_t left = 0;
    CWin32Bitmap* target = nullptr;
};

void CBitmap::decode(png_structp png, png_infop info) {
    // libpng errors jump out of here: nothing below may need a destructor.
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // startDecoder leaves the decoder in decoding_ for the length of this call.
    Decoder* decoder = decoding_;
    // Every row is written before it is read; passes fill an interlaced picture by parts.
    CWin32Bitmap* target = decoder ? decoder->target : nullptr;
    if (!target ||
        !(interlace == PNG_INTERLACE_NONE ? target->createUncleared(width, height) : target->create(width, height)))
        png_error(png, "no memory for the picture");

    // These conversions bring palette, grey, 16-bit and alpha-less pictures to one layout of four
    // bytes a pixel: red, green, blue, alpha. Pictures without transparency get an alpha of 255.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bitDepth == 16) {
        png_set_swap(png);
        png_set_strip_16(png);
    }
    // Blue and red change places as the rows are premultiplied.
    decoder->passes = png_set_interlace_handling(png);
    // The conversions count in png_get_rowbytes only after this call, so the row size can be
    // compared only below it.
    png_read_update_info(png, info);
    decoder->rowBytes = static_cast<size_t>(target->getRowBytes());
    decoder->height = height;
    // libpng writes whole rows straight into the target, so the sizes must agree exactly: 400
    // bytes for a width of 100. A longer row would run over the next one.
    if (png_get_rowbytes(png, info) != decoder->rowBytes) png_error(png, "unexpected row layout");
}

// Creates libpng's state and the target and reads up to the first row. After false the decoder may
// be half built; its destructor frees what exists.
bool CBitmap::startDecoder(Decoder& decoder) {
    decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!decoder.png) return false;
    decoder.info = png_create_info_struct(decoder.png);
    decoder.target = new (std::nothrow) CWin32Bitmap();
    if (!decoder.info || !decoder.target) return false;
    decoding_ = &decoder;
    // A plain local changed between setjmp and the jump back has no defined value afterwards;
    // volatile keeps it readable.
    volatile bool started = false;
    if (setjmp(png_jmpbuf(decoder.png)) == 0) {
        // The limits must stand before the header is read, so that libpng refuses a picture 40000
        // wide before the target is allocated.
        png_set_user_limits(decoder.png, kMaxPictureSide, kMaxPictureSide);
        png_set_read_fn(decoder.png, decoder.stream, readFromStream);
        decode(decoder.png, decoder.info);
        started = true;
    }
    decoding_ = nullptr;
    return started;
}

// Reads rows from .. to (every pass of an interlaced picture), converted as they
// come, and the end of the stream after the last row. libpng errors jump back
// to the setjmp: nothing after it may need a destructor.
static bool readRowRange(png_structp png, uint8_t* pixels, size_t rowBytes, uint32_t height, int passes, uint32_t from,
                         uint32_t to) {
    // The jump point made in startDecoder died with that call, so each range sets a new one before
    // it touches libpng.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    // A row of an interlaced picture is final only after the last pass, and later passes add to
    // what earlier ones wrote. The conversion therefore waits until all are done; `from` plays no
    // part here.
    if (passes > 1) {
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t r = 0; r < height; ++r) png_read_row(png, pixels + r * rowBytes, nullptr);
        toPremultipliedBgra(pixels, rowBytes / 4 * height);
    } else {
        for (uint32_t r = from; r < to; ++r) {
            png_bytep row = pixels + r * rowBytes;
            png_read_row(png, row, nullptr);
            // libpng keeps its own copy of the previous row for undoing the filters, so changing
            // this one in place does not disturb the next.
            toPremultipliedBgra(row, rowBytes / 4);
        }
    }
    // Damage behind the last row also makes the call fail, although every pixel has been read.
    if (to == height) png_read_end(png, nullptr);
    return true;
}

// `rows` is a depth from the top, not a number of further rows. With 50 of 200 rows read, 80 reads
// rows 50 to 79, and 500 reads to the end; an interlaced picture is read whole whatever is asked.
bool CBitmap::readRows(Decoder& decoder, uint32_t rows) {
    const uint32_t height = decoder.height;
    const uint32_t to = decoder.passes > 1 || rows > height ? height : rows;
    if (!readRowRange(decoder.png, decoder.target->getPixels(), decoder.rowBytes, height, decoder.passes,
                      decoder.rowsRead, to))
        return false;
    decoder.rowsRead = to;
    return true;
}

void CBitmap::adopt(Decoder& decoder) {
    // Frees libpng's state but keeps the pixels, whose ownership then passes to the bitmap;
    // clearing `target` keeps ~Decoder from deleting them.
    releaseDecoder(decoder.png, decoder.info);
    adoptPixels(decoder.target);
    decoder.target = nullptr;
}

// Takes ownership of `pixels` and destroys the earlier ones. For a deferred picture this is where
// canvas_ is first bound to the decoded rows.
void CBitmap::adoptPixels(CWin32Bitmap* pixels) {
    if (pixels_) pixels_->releasePixels();
    delete pixels_;
    pixels_ = pixels;
    // Until this call the context still refers to the bitmap just deleted.
    context_.setBitmap(pixels_);
    // A pack picture's image_ is set already, and may be read on other threads.
    if (image_.pixels != pixels_->getPixels())
        image_ = makeCanvasImage(pixels_->getPixels(), static_cast<uint32_t>(pixels_->getWidth()),
                                 static_cast<uint32_t>(pixels_->getHeight()), pixels_->getRowBytes());
    canvas_->bindImage(image_);
}

CBitmap::CBitmap() : context_(CDrawContext::NoTarget{}) {
    canvas_ = new CAggCanvas();
    pixels_ = new CWin32Bitmap();
    context_.setCanvas(canvas_);
    context_.setBitmap(pixels_);
}

CBitmap::CBitmap(int32_t width, int32_t height) : CBitmap() { setSize(width, height); }

CBitmap::CBitmap(const char* name, bool fromFile) : context_(CDrawContext::NoTarget{}) {
    canvas_ = new CAggCanvas();
    pixels_ = new CWin32Bitmap();
    reset();
    if (fromFile) {
        PNGFileStream stream;
        if (stream.open(name)) loadFromStream(&stream);
    } else {
        loadFromResourcePack(name);
    }
    // pixels_ is the decoded picture after a file load, but still the empty bitmap after a pack
    // load or a failure. In the pack case adoptPixels points the context at the real pixels later.
    context_.setCanvas(canvas_);
    context_.setBitmap(pixels_);
}

CBitmap::~CBitmap() {
    dropPending();
    image_ = CanvasImage();
    width_ = height_ = 0.0;
    loaded_ = false;
    // context_ is a member and outlives this body, so it lets go of the canvas and the bitmap
    // before they are deleted.
    context_.setCanvas(nullptr);
    context_.setBitmap(nullptr);
    delete canvas_;
    if (pixels_) pixels_->releasePixels();
    delete pixels_;
}

// Frees pixels that readers of published rows may be drawing from, and takes no lock. Loads,
// setSize and destruction, which all come here, therefore must not overlap with use of the picture
// on another thread.
void CBitmap::dropPending() {
    delete pending_;
    pending_ = nullptr;
    delete segmented_;
    segmented_ = nullptr;
    pendingBytes_.reset();
    pendingSize_ = 0;
    delete abandoned_;
    abandoned_ = nullptr;
    rowsReady_.store(0, std::memory_order_relaxed);
    hasPending_.store(false, std::memory_order_release);
}

// pixels_ stays allocated; the picture is gone because image_ is empty and loaded_ is false.
void CBitmap::reset() {
    image_ = CanvasImage();
    width_ = height_ = 0.0;
    loaded_ = false;
    dropPending();
}

int32_t CBitmap::loadFromStream(IVelumPNGStream* stream) {
    reset();
    if (!stream) return 0;
    // Fresh pixels replace the old ones only once the whole image decoded.
    Decoder decoder(stream);
    // On failure the picture stays empty, as reset left it, and the decoder's destructor frees the
    // partial pixels.
    if (!startDecoder(decoder) || !readRows(decoder, decoder.height)) return 0;
    adopt(decoder);
    width_ = pixels_->getWidth();
    height_ = pixels_->getHeight();
    loaded_ = true;
    return 1;
}

// Makes the first `rows` rows readable or, for a segmented picture, just the segments from row
// `top` down to there. It reports no failure: callers go through shownImage or loaded_ afterwards.
// The flags are tested without the lock first and again under it, since another thread may have
// done the work meanwhile.
void CBitmap::decodePending(int32_t rows, int32_t top) const {
    if (!hasPending_.load(std::memory_order_acquire)) return;
    if (segmented_) {
        const PngSegments& s = segmented_->segments;
        // With a height of 1000, rows 300 and top 250, the segments holding rows 250 to 299 are
        // wanted. A top of 900 is cut to row 299, and rows below 1 count as 1.
        const uint32_t end = rows < 1 ? 1u : uint32_t(rows) < s.height ? uint32_t(rows) : s.height;
        // A read that starts past what it asks for still waits for the segment it names.
        const uint32_t first = std::min(top > 0 ? uint32_t(top) : 0u, end - 1);
        const uint32_t from = s.segmentOf(first), to = s.segmentOf(end - 1);
        // Stops at the first segment not ready; when there is none the caller goes on without
        // taking the lock.
        uint32_t k = from;
        while (k <= to && segmented_->ready[k].load(std::memory_order_acquire)) ++k;
        if (k > to) return;
        auto* self = const_cast<CBitmap*>(this);
        std::lock_guard<std::mutex> lock(self->decodeLock_);
        if (hasPending_.load(std::memory_order_relaxed)) self->continueSegments(k, to);
        return;
    }
    if (rows < 1) rows = 1;
    // Without segments rowsReady_ is an unbroken depth from the top, so one comparison answers:
    // with 120 ready, a request for 100 returns here.
    if (rows <= rowsReady_.load(std::memory_order_acquire)) return;
    auto* self = const_cast<CBitmap*>(this);
    std::lock_guard<std::mutex> lock(self->decodeLock_);
    if (!hasPending_.load(std::memory_order_relaxed) || rows <= rowsReady_.load(std::memory_order_relaxed)) return;
    self->continuePending(rows);
}

// Called under decodeLock_. `target` may be null when no pixels were made; otherwise it is kept in
// abandoned_ until dropPending.
void CBitmap::abandonPending(CWin32Bitmap* target) {
    // Readers of rows published already keep drawing from these pixels.
    loaded_.store(false, std::memory_order_release);
    abandoned_ = target;
    pendingBytes_.reset();
    // Cleared after loaded_, so a thread that sees nothing pending also sees that nothing is
    // loaded, and does not take a partial picture for a whole one.
    hasPending_.store(false, std::memory_order_release);
}

// Called under decodeLock_, with both segment numbers inclusive.
void CBitmap::continueSegments(uint32_t first, uint32_t last) {
    Segmented& d = *segmented_;
    const PngSegments& s = d.segments;
    if (!d.target) {
        d.target = new (std::nothrow) CWin32Bitmap();
        // Rows must follow one another without padding, because a segment is converted below as
        // one run of pixels.
        if (!d.target || !d.target->createUncleared(s.width, s.height) ||
            size_t(d.target->getRowBytes()) != size_t(s.width) * 4) {
            delete d.target;
            d.target = nullptr;
            abandonPending(nullptr);
            return;
        }
        // Written before the first segment is published, and not again while it may be read.
        image_ = makeCanvasImage(d.target->getPixels(), s.width, s.height, d.target->getRowBytes());
    }
    uint8_t* pixels = d.target->getPixels();
    const size_t rowBytes = size_t(s.width) * 4;
    for (uint32_t k = first; k <= last; ++k) {
        // Segments in the middle of the range may be ready from earlier reads, or have become so
        // while this thread waited for the lock. Decoding them again would overwrite pixels in
        // use.
        if (d.ready[k].load(std::memory_order_relaxed)) continue;
        uint8_t* rows = pixels + rowBytes * s.firstRow(k);
        if (!velum_canvas::decodePngSegment(s, k, rows, rowBytes, d.checks[k])) {
            abandonPending(d.target);
            // abandonPending has taken the pixels; left set, this would make ~Segmented delete
            // them too.
            d.target = nullptr;
            return;
        }
        toPremultipliedBgra(rows, size_t(s.width) * s.rowsOf(k));
        // A total of decoded rows, not a depth from the top, since segments may be decoded in any
        // order. Load and store need not be one atomic step, as writers hold the lock.
        rowsReady_.store(rowsReady_.load(std::memory_order_relaxed) + int32_t(s.rowsOf(k)), std::memory_order_relaxed);
        // Comes after the conversion: from here on other threads may read these rows, and they are
        // not written again.
        d.ready[k].store(true, std::memory_order_release);
        --d.left;
    }
    if (d.left) return;
    // Whole: the stream's own check holds the segments to the picture stored.
    if (!velum_canvas::pngSegmentChecksMatch(s, d.checks)) {
        abandonPending(d.target);
        d.target = nullptr;
        return;
    }
    adoptPixels(d.target);
    d.target = nullptr;
    // segmented_ itself stays until dropPending, because a thread that saw hasPending_ set may
    // still be scanning its flags without the lock.
    pendingBytes_.reset();
    hasPending_.store(false, std::memory_order_release);
}

// Called under decodeLock_. The first call starts the decoder, and later ones go on from its last
// row.
void CBitmap::continuePending(int32_t rows) {
    if (!pending_) {
        pending_ = new (std::nothrow) Decoder(pendingBytes_.get(), pendingSize_);
        if (pending_ && startDecoder(*pending_)) {
            // Written before the first rows are published, and not again while they may be read.
            image_ =
                makeCanvasImage(pending_->target->getPixels(), static_cast<uint32_t>(pending_->target->getWidth()),
                                static_cast<uint32_t>(pending_->target->getHeight()), pending_->target->getRowBytes());
        } else {
            delete pending_;
            pending_ = nullptr;
        }
    }
    Decoder* d = pending_;
    if (!d || !readRows(*d, static_cast<uint32_t>(rows))) {
        // Rows published earlier may be in use, so the pixels are taken out of the decoder before
        // it is deleted. If the start failed, image_ was not set and there is nothing to keep.
        CWin32Bitmap* target = d ? d->target : nullptr;
        if (d) d->target = nullptr;
        delete d;
        pending_ = nullptr;
        abandonPending(target);
        return;
    }
    if (d->rowsRead < d->height) {
        // Release order pairs with the acquire in decodePending, so a thread that sees the new
        // depth also sees the pixels and image_.
        rowsReady_.store(static_cast<int32_t>(d->rowsRead), std::memory_order_release);
        return;
    }
    adopt(*d);
    delete d;
    pending_ = nullptr;
    pendingBytes_.reset();
    // Stored before hasPending_ is cleared, so a thread that still sees the picture as pending
    // finds the full height and returns without the lock.
    rowsReady_.store(static_cast<int32_t>(image_.height), std::memory_order_release);
    hasPending_.store(false, std::memory_order_release);
}

const CanvasImage& CBitmap::shownImage() const {
    static const CanvasImage kNoImage;
    // Returns a reference to the member, so what the caller holds changes with the next load or
    // reset.
    return loaded_.load(std::memory_order_acquire) ? image_ : kNoImage;
}

// The image returned describes the whole picture, but rows outside those asked for may not be
// decoded yet and must not be read.
const CanvasImage& CBitmap::getImageRows(int32_t rows, int32_t top) const {
    decodePending(rows, top);
    return shownImage();
}

// Starts no decoding. For a segmented picture still pending, the number is the sum over its
// finished segments, wherever they lie.
int32_t CBitmap::getDecodedRows() const {
    if (hasPending_.load(std::memory_order_acquire)) return rowsReady_.load(std::memory_order_acquire);
    return static_cast<int32_t>(shownImage().height);
}

const CanvasImage& CBitmap::getImage() const {
    decodePending();
    return shownImage();
}

// The context and the canvas give access to all pixels, and are joined to a pack picture's only
// when it is whole, so the decoding is finished first.
CDrawContext* CBitmap::getDrawContext() {
    decodePending();
    return &context_;
}

CAggCanvas* CBitmap::getCanvas() const {
    decodePending();
    return canvas_;
}

void CBitmap::setSize(int32_t width, int32_t height) {
    reset();
    if (!pixels_ || width < 0 || height < 0 ||
        !pixels_->create(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        // reset cleared image_ alone; without this the canvas would stay bound to the earlier
        // picture.
        canvas_->bindImage(image_);
        return;
    }
    image_ = makeCanvasImage(pixels_->getPixels(), static_cast<uint32_t>(pixels_->getWidth()),
                             static_cast<uint32_t>(pixels_->getHeight()), -pixels_->getRowBytes());
    canvas_->bindImage(image_);
    width_ = pixels_->getWidth();
    height_ = pixels_->getHeight();
    loaded_ = true;
}

void CBitmap::desaturateRect(const CRect& rect, float amount) {
    decodePending();
    const CanvasImage* binding = &shownImage();
    if (!binding->firstRow) return;
    desaturateBitmapRect(binding, rect, amount);
}

void CBitmap::grabFromContext(CDrawContext* context, const CRect& rect, const CPoint& point) {
    decodePending();
    // loaded_ is tested after decodePending, because a failed decode clears it.
    if (!context || !context->getCanvas() || !loaded_) return;
    const CanvasImage& source = context->getCanvas()->getImage();
    // The edges widen to whole pixels, and the right and bottom ones are inclusive: left 2.3 and
    // right 10.2 copy columns 2 to 10, while 2 and 10 copy 2 to 9.
    canvas_->copyImageRect(source, static_cast<int32_t>(std::floor(rect.left)),
                           static_cast<int32_t>(std::floor(rect.top)), static_cast<int32_t>(std::ceil(rect.right)) - 1,
                           static_cast<int32_t>(std::ceil(rect.bottom)) - 1, point.x, point.y);
}

int32_t CBitmap::loadFromFile(const char* path) {
    reset();
    PNGFileStream stream;
    if (!stream.open(path)) return 0;
    return loadFromStream(&stream);
}

// Checks the header and keeps the bytes; no pixel is decoded. The picture has its size and counts
// as loaded at once, so damage further in shows only at the first read, when loaded_ turns false.
void CBitmap::loadFromResourcePack(const char* name) {
    reset();
    PackBytes bytes;
    size_t size = 0;
    int32_t width = 0, height = 0;
    if (!takePackEntry(name, bytes, size) || !pngHeaderSize(bytes.get(), size, width, height) ||
        png_uint_32(width) > kMaxPictureSide || png_uint_32(height) > kMaxPictureSide)
        return;
    auto segmented = std::make_unique<Segmented>();
    // A picture without usable segments is no error: segmented_ stays null and the bytes are
    // decoded as one stream.
    if (velum_canvas::findPngSegments(bytes.get(), size, segmented->segments)) {
        const uint32_t count = segmented->segments.count();
        segmented->ready.reset(new std::atomic<bool>[count]);
        // Before C++20 a new array of atomics holds no defined values, so each flag is stored
        // before use.
        for (uint32_t k = 0; k < count; ++k) segmented->ready[k].store(false, std::memory_order_relaxed);
        segmented->checks.assign(count, 0);
        segmented->left = count;
        segmented_ = segmented.release();
    }
    pendingBytes_ = std::move(bytes);
    pendingSize_ = size;
    width_ = width;
    height_ = height;
    loaded_ = true;
    // Set last and with release order, so a thread that sees the picture pending also sees the
    // bytes, the segments and the size.
    hasPending_.store(true, std::memory_order_release);
}

int32_t CBitmap::loadFromWin32Resource(const VelumResourceID& id) {
    PNGResourceStream stream;
    // A resource that is not found leaves the present picture in place, unlike loadFromFile, which
    // has reset it by then.
    if (!stream.open(id)) return 0;
    return loadFromStream(&stream);
}

// Drawing onto another context.

// The rows a draw reads down to its inclusive source bottom row.
static int32_t rowsDownTo(int32_t bottom) { return bottom < INT32_MAX ? bottom + 1 : bottom; }

// Narrows the clip rectangle to inclusive edges, 0, 0, 100, 50 becoming 0, 0, 99, 49. After true
// the caller must set `saved` again; after false the clip was not changed.
bool CBitmap::beginDraw(CDrawContext* context, CRect& saved) {
    if (!context || !context->getCanvas()) return false;
    context->getClipRect(saved);
    const CRect inclusive(saved.left, saved.top, saved.right - 1, saved.bottom - 1);
    if (inclusive.left >= inclusive.right || inclusive.bottom <= inclusive.top) return false;
    context->setClipRect(inclusive);
    return true;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    CRect saved;
    if (!beginDraw(context, saved)) return;
    // An inclusive source row: a height of 20 at offset 40 gives 59, so the draw asks for 60 rows
    // with top 40. One frame of a tall strip thus needs no rows below it.
    const int32_t bottom = static_cast<int32_t>(std::fabs(rect.getHeight()) - 1 + offset.y);
    context->getCanvas()->blendImageRect(getImageRows(rowsDownTo(bottom), static_cast<int32_t>(offset.y)),
                                         static_cast<int32_t>(offset.x), static_cast<int32_t>(offset.y),
                                         static_cast<int32_t>(std::fabs(rect.getWidth()) - 1 + offset.x), bottom,
                                         context->offset.x + rect.left, context->offset.y + rect.top, 255);
    context->setClipRect(saved);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    draw(context, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha) {
    CRect saved;
    if (!beginDraw(context, saved)) return;
    CAggCanvas* canvas = context->getCanvas();
    double sx = offset.x, sy = offset.y;
    double dx = context->offset.x + rect.left, dy = context->offset.y + rect.top;
    // Source and destination are snapped before the row range is worked out, so the rows decoded
    // are the ones blended.
    canvas->snapToPixel(sx, sy);
    canvas->snapToPixel(dx, dy);
    // The half taken off before truncation makes the row inclusive: 40 + 20 - 0.5 is 59.5, which
    // gives 59.
    const int32_t bottom = static_cast<int32_t>(sy + rect.getHeight() - 0.5);
    canvas->blendImageRect(getImageRows(rowsDownTo(bottom), static_cast<int32_t>(sy)), static_cast<int32_t>(sx),
                           static_cast<int32_t>(sy), static_cast<int32_t>(sx + rect.getWidth()), bottom, dx, dy, alpha);
    context->setClipRect(saved);
}

void CBitmap::drawStretched(CDrawContext* context, const CRect& source, const CRect& destination) {
    CRect saved;
    if (!beginDraw(context, saved)) return;
    CAggCanvas* canvas = context->getCanvas();
    canvas->setImageFilter(kCanvasFilterBilinear);
    canvas->setImageBlendColor(0xFF0000FFu);
    canvas->setImageBlendMode(kCanvasBlendDst);
    // The context's offset moves the destination alone; the source rectangle counts in the
    // picture's own pixels.
    const CPoint& o = context->offset;
    // Filtering may read past the source rectangle: the whole picture.
    canvas->transformImage(getImage(), static_cast<int32_t>(source.left), static_cast<int32_t>(source.top),
                           static_cast<int32_t>(source.right), static_cast<int32_t>(source.bottom),
                           destination.left + o.x, destination.top + o.y, destination.right + o.x,
                           destination.bottom + o.y);
    context->setClipRect(saved);
}

}  // namespace Velum
