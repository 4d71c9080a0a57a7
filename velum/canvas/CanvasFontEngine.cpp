#include "velum/canvas/CanvasFontEngine.h"

#include <cstdio>
#include <cstring>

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

struct Decomposer {
    agg::path_storage* path;
    double scaleX;
    double scaleY;
    double x(const FT_Vector* v) const { return double(v->x) / 64.0 * scaleX; }
    double y(const FT_Vector* v) const { return double(v->y) / 64.0 * scaleY; }
};

int moveTo(const FT_Vector* to, void* user)
{
    Decomposer& d = *static_cast<Decomposer*>(user);
    if (d.path->total_vertices()) d.path->close_polygon();
    d.path->move_to(d.x(to), d.y(to));
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->line_to(d.x(to), d.y(to));
    return 0;
}

int conicTo(const FT_Vector* c, const FT_Vector* to, void* user)
{
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->curve3(d.x(c), d.y(c), d.x(to), d.y(to));
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    Decomposer& d = *static_cast<Decomposer*>(user);
    d.path->curve4(d.x(c1), d.y(c1), d.x(c2), d.y(c2), d.x(to), d.y(to));
    return 0;
}

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }

// 26.6 fixed point; sizes no face can have become 0.
int fixed26(double v) { return (v > -1e6 && v < 1e6) ? int(v * 64.0) : 0; }

}  // namespace

void SerializedPathAdaptor::init(const agg::int8u* data, unsigned size, double dx, double dy,
                                 double scale)
{
    m_data = data;
    m_count = size / sizeof(PathRecord);
    m_pos = 0;
    m_dx = dx;
    m_dy = dy;
    m_scale = scale;
}

void SerializedPathAdaptor::rewind(unsigned) { m_pos = 0; }

unsigned SerializedPathAdaptor::vertex(double* x, double* y)
{
    if (m_pos >= m_count) return agg::path_cmd_stop;
    PathRecord r;
    std::memcpy(&r, m_data + sizeof(PathRecord) * m_pos++, sizeof r);
    const unsigned cmd = unsigned(r.cmd);
    *x = r.x * m_scale + m_dx;
    *y = r.y * m_scale + m_dy;
    return cmd;
}

struct CanvasFontEngine::Face {
    std::string name;
    std::vector<uint8_t> bytes;
    FT_Face face = nullptr;
    unsigned index = 0;
    int appliedWidth = -1, appliedHeight = -1;  // char size last given to FreeType
};

CanvasFontEngine::CanvasFontEngine()
{
    // Bounds the work a hostile face's outline can cause; real glyphs lie far inside.
    m_ras.clip_box(-8192, -8192, 8192, 8192);
    updateSignature();
}

CanvasFontEngine::~CanvasFontEngine()
{
    for (Face* f : m_faces) {
        FT_Done_Face(f->face);
        delete f;
    }
    if (m_library) FT_Done_FreeType(lib(m_library));
}

bool CanvasFontEngine::loadFont(const char* name, unsigned faceIndex, int mode,
                                const uint8_t* bytes, long byteCount)
{
    m_mode = mode;
    m_cur = -1;
    const char* key = name ? name : "";
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i]->name == key) {
            m_cur = int(i);
            break;
        }
    }
    if (m_cur < 0 && !m_library) {
        // FreeType starts with the first face: most canvases never draw text.
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) m_library = library;
    }
    if (m_cur < 0 && m_library && bytes && byteCount > 0) {
        Face* f = new Face;
        f->name = key;
        f->bytes.assign(bytes, bytes + byteCount);
        f->index = faceIndex;
        if (FT_New_Memory_Face(lib(m_library), f->bytes.data(), FT_Long(f->bytes.size()),
                               FT_Long(faceIndex), &f->face) == 0) {
            FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
            if (m_faces.size() >= kMaxFaces) {
                FT_Done_Face(m_faces.front()->face);
                delete m_faces.front();
                m_faces.erase(m_faces.begin());
            }
            m_faces.push_back(f);
            m_cur = int(m_faces.size()) - 1;
        } else {
            delete f;
        }
    }
    updateCharSize();
    updateSignature();
    return m_cur >= 0;
}

void CanvasFontEngine::height(double h)
{
    m_height = fixed26(h);
    updateCharSize();
    updateSignature();
}

void CanvasFontEngine::width(double w)
{
    m_width = fixed26(w);
    updateCharSize();
    updateSignature();
}

void CanvasFontEngine::hinting(int mode)
{
    m_hinting = (mode == 1 || mode == 2) ? mode : 0;
    updateSignature();
}

void CanvasFontEngine::flipY(bool flip)
{
    m_flipY = flip;
    updateSignature();
}

double CanvasFontEngine::ascender() const
{
    if (m_cur < 0) return 0.0;
    const FT_Face face = m_faces[size_t(m_cur)]->face;
    if (face->height == 0) return 0.0;
    return double(face->ascender) * height() / double(face->height);
}

void CanvasFontEngine::updateCharSize()
{
    if (m_cur < 0) return;
    Face& f = *m_faces[size_t(m_cur)];
    if (f.appliedWidth == m_width && f.appliedHeight == m_height) return;
    f.appliedWidth = m_width;
    f.appliedHeight = m_height;
    FT_Set_Char_Size(f.face, m_width, m_height, 0, 0);
}

void CanvasFontEngine::updateSignature()
{
    ++m_changeStamp;
    if (m_cur < 0) {
        m_signature.clear();
        return;
    }
    const Face& f = *m_faces[size_t(m_cur)];
    const unsigned charmap = f.face->charmap ? unsigned(f.face->charmap->encoding) : 0u;
    char buf[64];
    std::snprintf(buf, sizeof buf, ",%u,%d,%d,%d:%dx%d,%d,%d", charmap, int(f.index), m_mode, 0,
                  m_height, m_width, m_hinting, int(m_flipY));
    m_signature.assign(f.name);  // keeps its capacity: no allocation once grown
    m_signature.append(buf);
}

bool CanvasFontEngine::decomposeOutline(double scaleX)
{
    const FT_Face face = m_faces[size_t(m_cur)]->face;
    m_path.remove_all();
    FT_Outline_Funcs funcs;
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    Decomposer d{&m_path, scaleX, m_flipY ? -1.0 : 1.0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) return false;
    if (m_path.total_vertices()) m_path.close_polygon();
    return true;
}

bool CanvasFontEngine::prepare_glyph(unsigned glyphCode)
{
    m_dataType = agg::glyph_data_invalid;
    m_dataSize = 0;
    if (m_cur < 0) return false;
    const FT_Face face = m_faces[size_t(m_cur)]->face;
    m_glyphIndex = FT_Get_Char_Index(face, glyphCode);
    FT_Int32 flags = FT_LOAD_NO_BITMAP;
    if (m_hinting == 1)
        flags |= FT_LOAD_DEFAULT;
    else if (m_hinting == 2)
        flags |= FT_LOAD_FORCE_AUTOHINT;
    else
        flags |= FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face, m_glyphIndex, flags) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    m_advanceX = double(face->glyph->advance.x) / 64.0;
    m_advanceY = double(face->glyph->advance.y) / 64.0;

    const double scaleX = m_mode == kGrayThreeSamples ? 1.0 / kOversampling : 1.0;
    if (!decomposeOutline(m_mode == kOutline ? 1.0 : scaleX)) return false;

    if (m_mode == kOutline) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (agg::bounding_rect_single(m_path, 0, &x1, &y1, &x2, &y2))
            m_bounds = agg::rect_i(agg::ifloor(x1), agg::ifloor(y1), agg::iceil(x2),
                                   agg::iceil(y2));
        else
            m_bounds = agg::rect_i(1, 1, 0, 0);
        m_dataSize = unsigned(m_path.total_vertices() * sizeof(PathRecord));
        m_dataType = agg::glyph_data_outline;
        return true;
    }

    agg::conv_curve<agg::path_storage> curves(m_path);
    m_ras.reset();
    if (m_mode == kMono)
        m_ras.gamma(agg::gamma_threshold(0.5));
    else
        m_ras.gamma(agg::gamma_none());
    m_ras.add_path(curves);
    if (m_mode == kMono) {
        m_storageBin.prepare();
        agg::render_scanlines(m_ras, m_slBin, m_storageBin);
        const bool any = m_storageBin.rewind_scanlines();
        m_bounds = any ? agg::rect_i(m_storageBin.min_x(), m_storageBin.min_y(),
                                     m_storageBin.max_x() + 1, m_storageBin.max_y() + 1)
                       : agg::rect_i(1, 1, 0, 0);
        m_dataSize = any ? m_storageBin.byte_size() : 0;
        m_dataType = agg::glyph_data_mono;
    } else {
        m_storageAA.prepare();
        agg::render_scanlines(m_ras, m_slAA, m_storageAA);
        const bool any = m_storageAA.rewind_scanlines();
        m_bounds = any ? agg::rect_i(m_storageAA.min_x(), m_storageAA.min_y(),
                                     m_storageAA.max_x() + 1, m_storageAA.max_y() + 1)
                       : agg::rect_i(1, 1, 0, 0);
        m_dataSize = any ? m_storageAA.byte_size() : 0;
        m_dataType = agg::glyph_data_gray8;
    }
    return true;
}

void CanvasFontEngine::write_glyph_to(agg::int8u* data) const
{
    if (m_dataSize == 0) return;
    switch (m_dataType) {
    case agg::glyph_data_mono:
        m_storageBin.serialize(data);
        break;
    case agg::glyph_data_gray8:
        m_storageAA.serialize(data);
        break;
    case agg::glyph_data_outline:
        for (unsigned i = 0; i < m_path.total_vertices(); ++i) {
            PathRecord r;
            r.cmd = double(m_path.vertex(i, &r.x, &r.y));
            std::memcpy(data + i * sizeof(PathRecord), &r, sizeof r);
        }
        break;
    default:
        break;
    }
}

}  // namespace velum_canvas
