#include "velum/CBitmap.h"

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "velum/CDrawContext.h"
#include "velum/CWin32Bitmap.h"
#include "velum/VelumResources.h"
#include "win32/files_extra.h"

namespace Velum {

// Pictures larger than this on either side are refused before any allocation.
static constexpr png_uint_32 kMaxPictureSide = 32768;

// Streams.

bool PNGResourceStream::read(uint8_t* buffer, size_t count) {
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
    size_ = data_ && size <= 0x7fffffffu ? static_cast<int32_t>(size) : 0;
    if (!size_) data_ = nullptr;
    return data_ != nullptr;
}

// The size a PNG's header declares; false for bytes that start no PNG.
static bool pngHeaderSize(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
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

bool readPngEntrySize(const char* name, int32_t& width, int32_t& height) {
    PNGNewResourceStream stream;
    uint8_t header[24];
    return stream.open(name) && stream.read(header, sizeof header) &&
           pngHeaderSize(header, sizeof header, width, height);
}

// A copy of a pack entry's bytes, the entry handed back at once.
static bool copyPackEntry(const char* name, std::vector<uint8_t>& bytes) {
    PNGNewResourceStream stream;
    if (!stream.open(name)) return false;
    bytes.resize(size_t(stream.size()));
    return stream.read(bytes.data(), bytes.size());
}

bool PNGNewResourceStream::open(const char* name) {
    const ResourcePackAccess pack = getResourcePackAccess();
    if (!pack.get || !name) return false;
    uint32_t size = 0;
    const uint8_t* bytes = pack.get(name, &size);
    if (!bytes) return false;
    if (size == 0 || size > 0x7fffffffu) {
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
    if (file_) std::fclose(file_);
    // Only a regular file opens, and a FIFO or device never waits.
    file_ = path ? _fsopen(path, "rb", _SH_DENYNO) : nullptr;
    return file_ != nullptr;
}

bool PNGFileStream::read(uint8_t* buffer, size_t count) {
    return file_ && std::fread(buffer, 1, count, file_) == count;
}

PNGFileStream::~PNGFileStream() {
    if (file_) std::fclose(file_);
}

// Decoding.

static void readFromStream(png_structp png, png_bytep buffer, png_size_t count) {
    auto* stream = static_cast<IVelumPNGStream*>(png_get_io_ptr(png));
    if (!stream->read(buffer, count)) png_error(png, "short read");
}

static void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void silentWarning(png_structp, png_const_charp) {}

static void premultiply(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned a = pixels[3];
        if (a == 0) {
            pixels[0] = pixels[1] = pixels[2] = 0;
            continue;
        }
        pixels[0] = static_cast<uint8_t>((pixels[0] * a) >> 8);
        pixels[1] = static_cast<uint8_t>((pixels[1] * a) >> 8);
        pixels[2] = static_cast<uint8_t>((pixels[2] * a) >> 8);
    }
}

void CBitmap::decode(png_structp png, png_infop info) {
    // libpng errors jump out of here: nothing below may need a destructor.
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    CWin32Bitmap* target = decodeTarget_;
    if (!target || !target->create(width, height)) png_error(png, "no memory for the picture");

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
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(target->getRowBytes());
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");

    uint8_t* pixels = target->getPixels();
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 r = 0; r < height; ++r) {
            png_bytep row = pixels + r * rowBytes;
            png_read_rows(png, &row, nullptr, 1);
        }
    }
    png_read_end(png, nullptr);
    premultiply(pixels, static_cast<size_t>(width) * height);
}

// Runs the decoder over the stream into decodeTarget_; true only when the whole image decoded.
static bool runDecoder(CBitmap* bitmap, IVelumPNGStream* stream) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    volatile bool complete = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
        png_set_read_fn(png, stream, readFromStream);
        bitmap->decode(png, info);
        complete = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return complete;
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
    context_.setCanvas(canvas_);
    context_.setBitmap(pixels_);
}

CBitmap::~CBitmap() {
    image_ = CanvasImage();
    width_ = height_ = 0.0;
    loaded_ = false;
    context_.setCanvas(nullptr);
    context_.setBitmap(nullptr);
    delete canvas_;
    if (pixels_) pixels_->releasePixels();
    delete pixels_;
}

void CBitmap::reset() {
    image_ = CanvasImage();
    width_ = height_ = 0.0;
    loaded_ = false;
    std::vector<uint8_t>().swap(pending_);
    hasPending_.store(false, std::memory_order_release);
}

int32_t CBitmap::loadFromStream(IVelumPNGStream* stream) {
    reset();
    return stream && takeDecoded(stream, false) ? 1 : 0;
}

bool CBitmap::takeDecoded(IVelumPNGStream* stream, bool sizeKnown) {
    // Decode into fresh pixels; they replace the old ones only once the whole image decoded.
    auto* fresh = new (std::nothrow) CWin32Bitmap();
    if (!fresh) return false;
    decodeTarget_ = fresh;
    const bool complete = runDecoder(this, stream);
    decodeTarget_ = nullptr;
    if (!complete) {
        delete fresh;
        return false;
    }
    if (pixels_) pixels_->releasePixels();
    delete pixels_;
    pixels_ = fresh;
    context_.setBitmap(pixels_);
    // A pending picture's size came from the same header; readers on other threads may hold it.
    if (!sizeKnown) {
        width_ = pixels_->getWidth();
        height_ = pixels_->getHeight();
    }
    image_ = makeCanvasImage(pixels_->getPixels(), static_cast<uint32_t>(pixels_->getWidth()),
                             static_cast<uint32_t>(pixels_->getHeight()), pixels_->getRowBytes());
    canvas_->bindImage(image_);
    loaded_ = true;
    return true;
}

void CBitmap::decodePending() const {
    if (!hasPending_.load(std::memory_order_acquire)) return;
    auto* self = const_cast<CBitmap*>(this);
    std::lock_guard<std::mutex> lock(self->decodeLock_);
    if (!hasPending_.load(std::memory_order_relaxed)) return;
    PNGResourceStream stream(pending_.data(), static_cast<int32_t>(pending_.size()));
    if (!self->takeDecoded(&stream, true)) self->loaded_ = false;
    std::vector<uint8_t>().swap(self->pending_);
    self->hasPending_.store(false, std::memory_order_release);
}

const CanvasImage& CBitmap::getImage() const {
    decodePending();
    return image_;
}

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
    if (!image_.firstRow) return;
    const CanvasImage* binding = &image_;
    desaturateBitmapRect(binding, rect, amount);
}

void CBitmap::grabFromContext(CDrawContext* context, const CRect& rect, const CPoint& point) {
    decodePending();
    if (!context || !context->getCanvas() || !loaded_) return;
    const CanvasImage& source = context->getCanvas()->getImage();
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

void CBitmap::loadFromResourcePack(const char* name) {
    reset();
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0;
    if (!copyPackEntry(name, bytes) || !pngHeaderSize(bytes.data(), bytes.size(), width, height) ||
        png_uint_32(width) > kMaxPictureSide || png_uint_32(height) > kMaxPictureSide)
        return;
    pending_ = std::move(bytes);
    width_ = width;
    height_ = height;
    loaded_ = true;
    hasPending_.store(true, std::memory_order_release);
}

int32_t CBitmap::loadFromWin32Resource(const VelumResourceID& id) {
    PNGResourceStream stream;
    if (!stream.open(id)) return 0;
    return loadFromStream(&stream);
}

// Drawing onto another context.

bool CBitmap::beginDraw(CDrawContext* context, CRect& saved) {
    decodePending();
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
    context->getCanvas()->blendImageRect(image_, static_cast<int32_t>(offset.x), static_cast<int32_t>(offset.y),
                                         static_cast<int32_t>(std::fabs(rect.getWidth()) - 1 + offset.x),
                                         static_cast<int32_t>(std::fabs(rect.getHeight()) - 1 + offset.y),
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
    canvas->snapToPixel(sx, sy);
    canvas->snapToPixel(dx, dy);
    canvas->blendImageRect(image_, static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                           static_cast<int32_t>(sx + rect.getWidth()),
                           static_cast<int32_t>(sy + rect.getHeight() - 0.5), dx, dy, alpha);
    context->setClipRect(saved);
}

void CBitmap::drawStretched(CDrawContext* context, const CRect& source, const CRect& destination) {
    CRect saved;
    if (!beginDraw(context, saved)) return;
    CAggCanvas* canvas = context->getCanvas();
    canvas->setImageFilter(kCanvasFilterBilinear);
    canvas->setImageBlendColor(0xFF0000FFu);
    canvas->setImageBlendMode(kCanvasBlendDst);
    const CPoint& o = context->offset;
    canvas->transformImage(image_, static_cast<int32_t>(source.left), static_cast<int32_t>(source.top),
                           static_cast<int32_t>(source.right), static_cast<int32_t>(source.bottom),
                           destination.left + o.x, destination.top + o.y, destination.right + o.x,
                           destination.bottom + o.y);
    context->setClipRect(saved);
}

}  // namespace Velum
