/*
 * Opens FreeType faces from memory and turns one glyph at a time into bytes a glyph cache can
 * store. loadFont picks or opens the current face, and the size, hinting and flip setters renew
 * the signature and change stamp that tell a cache which font setup is in force. prepare_glyph
 * loads a glyph, converts its contours to an AGG path and either keeps that path or rasterises it
 * into scanline storage. The result stays in the engine until the next prepare_glyph, so
 * write_glyph_to has to run before that.
 */
#include "velum/canvas/CanvasFontEngine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <agg_bounding_rect.h>
#include <agg_conv_curve.h>
#include <agg_gamma_functions.h>
#include <agg_renderer_scanline.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace velum_canvas {

namespace {

// One serialised outline vertex.
struct PathRecord {
    double x;
    double y;
    double cmd;
};

// User data of the outline callbacks. FreeType gives 26.6 coordinates, so 640 becomes 10 pixels,
// or -10 on y when scaleY is -1.
struct Decomposer {
    agg::path_storage* path;
    double scaleX;
    double scaleY;
    double x(const FT_Vector* v) const { return double(v->x) / 64.0 * scaleX; }
    double y(const FT_Vector* v) const { return double(v->y) / 64.0 * scaleY; }
};

// FreeType sends no close event, so a new contour closes the one before it and decomposeOutline
// closes the last. The callbacks return 0 because any other value stops FT_Outline_Decompose.
int moveTo(const FT_Vector* to, void* user) {
    Decomposer& d = *static_cast<Decomposer*>(user);
    if (d.path->total_vertices()) d.path->close_polygon();
    d.path->move_to(d.x(to), d.y(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->line_to(d.x(to), d.y(to));
    return 0;
}

int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->curve3(d.x(c), d.y(c), d.x(to), d.y(to));
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->curve4(d.x(c1), d.y(c1), d.x(c2), d.y(c2), d.x(to), d.y(to));
    return 0;
}

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }

// 26.6 fixed point; sizes no face can have become 0.
int fixed26(double v) { return (v > -1e6 && v < 1e6) ? int(v * 64.0) : 0; }

}  // namespace

// Keeps a pointer, not a copy, so data must outlive the reading. A trailing partial record is
// ignored: with 24-byte records, size 100 gives 4 vertices.
void SerializedPathAdaptor::init(const agg::int8u* data, unsigned size, double dx, double dy, double scale) {
    data_ = data;
    count_ = size / sizeof(PathRecord);
    pos_ = 0;
    dx_ = dx;
    dy_ = dy;
    scale_ = scale;
}

void SerializedPathAdaptor::rewind(unsigned) { pos_ = 0; }

unsigned SerializedPathAdaptor::vertex(double* x, double* y) {
    if (pos_ >= count_) return agg::path_cmd_stop;
    PathRecord r;
    // Copied out because the byte buffer need not be aligned for doubles.
    std::memcpy(&r, data_ + sizeof(PathRecord) * pos_++, sizeof r);
    const unsigned cmd = unsigned(r.cmd);
    *x = r.x * scale_ + dx_;
    *y = r.y * scale_ + dy_;
    return cmd;
}

namespace {

// The faces the module holds, freed when it is unloaded (or the process ends).
struct SharedFaces {
    std::mutex lock;
    std::vector<std::unique_ptr<SharedFace>> held;
};

SharedFaces& sharedFaces() {
    static SharedFaces faces;
    return faces;
}

}  // namespace

// Entries match on name, length and content, so one name may have several. The lock spans search
// and insertion, which keeps two engines from adding the same face twice. The returned pointer
// survives growth of the list, since the vector moves only the owning pointers.
SharedFace* SharedFace::find(const std::string& name, const uint8_t* bytes, long count) {
    // Bounded: bytes past this many distinct faces load into their engine alone.
    constexpr size_t kMaxSharedFaces = 64;
    SharedFaces& faces = sharedFaces();
    std::lock_guard<std::mutex> hold(faces.lock);
    for (const std::unique_ptr<SharedFace>& f : faces.held)
        if (f->name_ == name && f->bytes_.size() == size_t(count) &&
            std::memcmp(f->bytes_.data(), bytes, size_t(count)) == 0)
            return f.get();
    if (faces.held.size() >= kMaxSharedFaces) return nullptr;
    faces.held.push_back(std::make_unique<SharedFace>(name, bytes, count));
    return faces.held.back().get();
}

struct CanvasFontEngine::Face {
    std::string name;
    std::vector<uint8_t> bytes;  // the engine's own copy where the face is not shared
    SharedFace* shared = nullptr;
    FT_Face face = nullptr;
    unsigned index = 0;
    int appliedWidth = -1, appliedHeight = -1;  // char size last given to FreeType
};

CanvasFontEngine::CanvasFontEngine() {
    // Bounds the work a hostile face's outline can cause; real glyphs lie far inside.
    ras_.clip_box(-8192, -8192, 8192, 8192);
    updateSignature();
}

CanvasFontEngine::~CanvasFontEngine() {
    for (Face* f : faces_) {
        // The face reads from the bytes f refers to, so it is closed before f is deleted; the
        // library goes last because the faces belong to it.
        FT_Done_Face(f->face);
        delete f;
    }
    if (library_) FT_Done_FreeType(lib(library_));
}

// The name is the key: if it is already held, its face is selected and faceIndex and bytes go
// unused. cur_ stays -1 until a face is found or opened, so a failed load leaves none current.
bool CanvasFontEngine::loadFont(const char* name, unsigned faceIndex, int mode, const uint8_t* bytes, long byteCount) {
    mode_ = mode;
    cur_ = -1;
    const char* key = name ? name : "";
    for (size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i]->name == key) {
            cur_ = int(i);
            break;
        }
    }
    if (cur_ < 0 && !library_) {
        // FreeType starts with the first face: most canvases never draw text.
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) library_ = library;
    }
    if (cur_ < 0 && library_ && bytes && byteCount > 0) {
        Face* f = new Face;
        f->name = key;
        f->shared = SharedFace::find(f->name, bytes, byteCount);
        if (!f->shared) f->bytes.assign(bytes, bytes + byteCount);
        // FT_New_Memory_Face does not copy its buffer, so it gets bytes that outlive the face: the
        // shared entry's or those in f.
        const std::vector<uint8_t>& held = f->shared ? f->shared->bytes() : f->bytes;
        f->index = faceIndex;
        if (FT_New_Memory_Face(lib(library_), held.data(), FT_Long(held.size()), FT_Long(faceIndex), &f->face) == 0) {
            FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
            // The new face is already open here, so a failed load evicts nothing. The face loaded
            // earliest goes, however recently it was used.
            if (faces_.size() >= kMaxFaces) {
                FT_Done_Face(faces_.front()->face);
                delete faces_.front();
                faces_.erase(faces_.begin());
            }
            faces_.push_back(f);
            cur_ = int(faces_.size()) - 1;
        } else {
            delete f;
        }
    }
    updateCharSize();
    updateSignature();
    return cur_ >= 0;
}

SharedFace* CanvasFontEngine::shared_face() const { return cur_ >= 0 ? faces_[size_t(cur_)]->shared : nullptr; }

void CanvasFontEngine::height(double h) {
    // 12.5 is stored as 800; NaN fails both range tests in fixed26 and becomes 0.
    height_ = fixed26(h);
    updateCharSize();
    updateSignature();
}

void CanvasFontEngine::width(double w) {
    width_ = fixed26(w);
    updateCharSize();
    updateSignature();
}

void CanvasFontEngine::hinting(int mode) {
    hinting_ = (mode == 1 || mode == 2) ? mode : 0;
    updateSignature();
}

void CanvasFontEngine::flipY(bool flip) {
    flipY_ = flip;
    updateSignature();
}

double CanvasFontEngine::ascender() const {
    if (cur_ < 0) return 0.0;
    const FT_Face face = faces_[size_t(cur_)]->face;
    // Guards the division below, which scales the ascender by the face's line height: 1900 of 2400
    // units at height 12 gives 9.5.
    if (face->height == 0) return 0.0;
    return double(face->ascender) * height() / double(face->height);
}

void CanvasFontEngine::updateCharSize() {
    if (cur_ < 0) return;
    Face& f = *faces_[size_t(cur_)];
    if (f.appliedWidth == width_ && f.appliedHeight == height_) return;
    f.appliedWidth = width_;
    f.appliedHeight = height_;
    // Resolution 0 means 72 dpi, so a point is a pixel, and a width of 0 takes the height's value.
    FT_Set_Char_Size(f.face, width_, height_, 0, 0);
}

void CanvasFontEngine::updateSignature() {
    // The stamp rises even if the signature comes out the same. GlyphCacheManager then looks the
    // signature up, so going back to earlier settings finds their glyphs if that font is still
    // held.
    ++changeStamp_;
    if (cur_ < 0) {
        signature_.clear();
        return;
    }
    const Face& f = *faces_[size_t(cur_)];
    const unsigned charmap = f.face->charmap ? unsigned(f.face->charmap->encoding) : 0u;
    char buf[64];
    // A setting that changes the glyph has to be in this string, or glyphs made under different
    // settings would share one cache entry.
    std::snprintf(buf, sizeof buf, ",%u,%d,%d,%d:%dx%d,%d,%d", charmap, int(f.index), mode_, 0, height_, width_,
                  hinting_, int(flipY_));
    signature_.assign(f.name);  // keeps its capacity: no allocation once grown
    signature_.append(buf);
}

bool CanvasFontEngine::decomposeOutline(double scaleX) {
    const FT_Face face = faces_[size_t(cur_)]->face;
    path_.remove_all();
    FT_Outline_Funcs funcs;
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    Decomposer d{&path_, scaleX, flipY_ ? -1.0 : 1.0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) return false;
    if (path_.total_vertices()) path_.close_polygon();
    return true;
}

bool CanvasFontEngine::prepare_glyph(unsigned glyphCode) {
    // Cleared first, so that after a failure write_glyph_to writes nothing.
    dataType_ = agg::glyph_data_invalid;
    dataSize_ = 0;
    if (cur_ < 0) return false;
    const FT_Face face = faces_[size_t(cur_)]->face;
    // A code the face lacks gives index 0, its missing-glyph shape, and not a failure.
    glyphIndex_ = FT_Get_Char_Index(face, glyphCode);
    FT_Int32 flags = FT_LOAD_NO_BITMAP;
    if (hinting_ == 1)
        flags |= FT_LOAD_DEFAULT;
    else if (hinting_ == 2)
        flags |= FT_LOAD_FORCE_AUTOHINT;
    else
        flags |= FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face, glyphIndex_, flags) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    advanceX_ = double(face->glyph->advance.x) / 64.0;
    advanceY_ = double(face->glyph->advance.y) / 64.0;

    const double scaleX = mode_ == kGrayThreeSamples ? 1.0 / kOversampling : 1.0;
    if (!decomposeOutline(mode_ == kOutline ? 1.0 : scaleX)) return false;

    if (mode_ == kOutline) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Rounded outwards to whole pixels: -0.3 to 7.2 becomes -1 to 8. Control points count too,
        // so the box may exceed the curve.
        if (agg::bounding_rect_single(path_, 0, &x1, &y1, &x2, &y2))
            bounds_ = agg::rect_i(agg::ifloor(x1), agg::ifloor(y1), agg::iceil(x2), agg::iceil(y2));
        else
            bounds_ = agg::rect_i(1, 1, 0, 0);
        dataSize_ = unsigned(path_.total_vertices() * sizeof(PathRecord));
        dataType_ = agg::glyph_data_outline;
        return true;
    }

    agg::conv_curve<agg::path_storage> curves(path_);
    // Drops the previous glyph's cells but not its gamma, so both branches below set one. The
    // threshold makes coverage of at least half full and the rest none.
    ras_.reset();
    if (mode_ == kMono)
        ras_.gamma(agg::gamma_threshold(0.5));
    else
        ras_.gamma(agg::gamma_none());
    ras_.add_path(curves);
    if (mode_ == kMono) {
        // render_scanlines does not prepare the storage for a shape without cells, so a blank
        // glyph would otherwise keep the previous one's scanlines.
        storageBin_.prepare();
        agg::render_scanlines(ras_, slBin_, storageBin_);
        const bool any = storageBin_.rewind_scanlines();
        // The maxima are the last pixels covered, and adding 1 makes the far edges exclusive:
        // columns 3 to 9 give 3 and 10. A blank glyph still succeeds, with size 0 and its advance.
        bounds_ = any ? agg::rect_i(storageBin_.min_x(), storageBin_.min_y(), storageBin_.max_x() + 1,
                                    storageBin_.max_y() + 1)
                      : agg::rect_i(1, 1, 0, 0);
        dataSize_ = any ? storageBin_.byte_size() : 0;
        dataType_ = agg::glyph_data_mono;
    } else {
        storageAA_.prepare();
        agg::render_scanlines(ras_, slAA_, storageAA_);
        const bool any = storageAA_.rewind_scanlines();
        bounds_ =
            any ? agg::rect_i(storageAA_.min_x(), storageAA_.min_y(), storageAA_.max_x() + 1, storageAA_.max_y() + 1)
                : agg::rect_i(1, 1, 0, 0);
        dataSize_ = any ? storageAA_.byte_size() : 0;
        dataType_ = agg::glyph_data_gray8;
    }
    return true;
}

// data needs room for data_size() bytes; an outline of 5 vertices takes 5 * 24 = 120.
// SerializedPathAdaptor::vertex reads these records back.
void CanvasFontEngine::write_glyph_to(agg::int8u* data) const {
    if (dataSize_ == 0) return;
    switch (dataType_) {
    case agg::glyph_data_mono: storageBin_.serialize(data); break;
    case agg::glyph_data_gray8: storageAA_.serialize(data); break;
    case agg::glyph_data_outline:
        for (unsigned i = 0; i < path_.total_vertices(); ++i) {
            PathRecord r;
            r.cmd = double(path_.vertex(i, &r.x, &r.y));
            std::memcpy(data + i * sizeof(PathRecord), &r, sizeof r);
        }
        break;
    default: break;
    }
}

}  // namespace velum_canvas
