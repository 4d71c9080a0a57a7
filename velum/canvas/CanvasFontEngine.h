// Font engine of the canvas: FreeType faces held in memory by name, glyphs
// prepared for AGG's font cache manager as 1-bit masks, grey masks, grey masks
// at three samples per pixel, or outlines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <agg_basics.h>
#include <agg_font_cache_manager.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_storage_bin.h>
#include <agg_scanline_u.h>

namespace velum_canvas {

// A glyph outline serialised as doubles: x, y and a command per vertex.
class SerializedPathAdaptor {
public:
    void init(const agg::int8u* data, unsigned size, double dx, double dy, double scale = 1.0);
    void rewind(unsigned);
    unsigned vertex(double* x, double* y);

private:
    const agg::int8u* m_data = nullptr;
    unsigned m_count = 0;
    unsigned m_pos = 0;
    double m_dx = 0, m_dy = 0, m_scale = 1.0;
};

class CanvasFontEngine {
public:
    typedef SerializedPathAdaptor path_adaptor_type;
    typedef agg::serialized_scanlines_adaptor_aa<agg::int8u> gray8_adaptor_type;
    typedef agg::serialized_scanlines_adaptor_bin mono_adaptor_type;

    // Rendering modes.
    enum { kMono = 0, kGray = 1, kGrayThreeSamples = 2, kOutline = 3 };
    // Horizontal oversampling of the three-samples mode.
    static constexpr double kOversampling = 5.0;
    static constexpr unsigned kMaxFaces = 32;

    CanvasFontEngine();
    ~CanvasFontEngine();
    CanvasFontEngine(const CanvasFontEngine&) = delete;
    CanvasFontEngine& operator=(const CanvasFontEngine&) = delete;

    // Selects the face held under name, or loads it from the bytes (copied). A face
    // FreeType rejects leaves no current face.
    bool loadFont(const char* name, unsigned faceIndex, int mode, const uint8_t* bytes,
                  long byteCount);
    bool hasFace() const { return m_cur >= 0; }

    void height(double h);
    void width(double w);
    void hinting(int mode);  // 1 default hinter, 2 forced auto-hinter, other none
    void flipY(bool flip);
    double height() const { return m_height / 64.0; }
    double width() const { return m_width / 64.0; }
    bool flipY() const { return m_flipY; }
    int mode() const { return m_mode; }
    // Face ascender scaled to the engine height; 0 without a face.
    double ascender() const;

    // Interface of agg::font_cache_manager.
    int change_stamp() const { return m_changeStamp; }
    const char* font_signature() const { return m_signature.c_str(); }
    bool prepare_glyph(unsigned glyphCode);
    unsigned glyph_index() const { return m_glyphIndex; }
    unsigned data_size() const { return m_dataSize; }
    agg::glyph_data_type data_type() const { return m_dataType; }
    const agg::rect_i& bounds() const { return m_bounds; }
    double advance_x() const { return m_advanceX; }
    double advance_y() const { return m_advanceY; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned, unsigned, double*, double*) { return false; }

private:
    struct Face;
    void updateCharSize();
    void updateSignature();
    bool decomposeOutline(double scaleX);

    void* m_library = nullptr;  // FT_Library
    std::vector<Face*> m_faces;
    int m_cur = -1;
    int m_mode = kMono;
    int m_height = 0;  // 26.6
    int m_width = 0;   // 26.6
    int m_hinting = 0;
    bool m_flipY = false;
    int m_changeStamp = 0;
    std::string m_signature;

    unsigned m_glyphIndex = 0;
    unsigned m_dataSize = 0;
    agg::glyph_data_type m_dataType = agg::glyph_data_invalid;
    agg::rect_i m_bounds{1, 1, 0, 0};
    double m_advanceX = 0, m_advanceY = 0;

    agg::path_storage m_path;
    agg::rasterizer_scanline_aa<> m_ras;
    agg::scanline_u8 m_slAA;
    agg::scanline_bin m_slBin;
    agg::scanline_storage_aa8 m_storageAA;
    agg::scanline_storage_bin m_storageBin;
};

}  // namespace velum_canvas
