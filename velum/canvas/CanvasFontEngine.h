// Font engine of the canvas: FreeType faces held in memory by name, glyphs
// prepared for AGG's font cache manager as 1-bit masks, grey masks, grey masks
// at three samples per pixel, or outlines.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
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
    const agg::int8u* data_ = nullptr;
    unsigned count_ = 0;
    unsigned pos_ = 0;
    double dx_ = 0, dy_ = 0, scale_ = 1.0;
};

// A face's bytes as one engine or another in the process loaded them under one
// name, with the glyphs made from them: kept for the process, the bytes never
// change and a glyph once added stays as it is.
class SharedFace {
public:
    SharedFace(std::string name, const uint8_t* bytes, long count)
        : name_(std::move(name)), bytes_(bytes, bytes + count) {}
    SharedFace(const SharedFace&) = delete;
    SharedFace& operator=(const SharedFace&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // The glyph of code under the engine's font signature, made by make (which fills
    // a glyph from the engine) when no engine made it yet; null when it cannot be made.
    template <class Make>
    const agg::glyph_cache* glyph(const std::string& signature, unsigned code, Make&& make) {
        std::lock_guard<std::mutex> hold(lock_);
        auto& glyphs = glyphs_[signature];
        const auto found = glyphs.find(code);
        if (found != glyphs.end()) return found->second;
        agg::glyph_cache* g = make(alloc_);
        if (g) glyphs.emplace(code, g);
        return g;
    }

    // The face held for these bytes under this name, made on first use and kept
    // until the module is unloaded; null once it holds as many faces as it keeps.
    static SharedFace* find(const std::string& name, const uint8_t* bytes, long count);

private:
    std::string name_;
    std::vector<uint8_t> bytes_;
    std::mutex lock_;
    std::unordered_map<std::string, std::unordered_map<unsigned, agg::glyph_cache*>> glyphs_;
    agg::block_allocator alloc_{16384 - 16};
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
    bool loadFont(const char* name, unsigned faceIndex, int mode, const uint8_t* bytes, long byteCount);
    bool hasFace() const { return cur_ >= 0; }

    void height(double h);
    void width(double w);
    void hinting(int mode);  // 1 default hinter, 2 forced auto-hinter, other none
    void flipY(bool flip);
    double height() const { return height_ / 64.0; }
    double width() const { return width_ / 64.0; }
    bool flipY() const { return flipY_; }
    int mode() const { return mode_; }
    // Face ascender scaled to the engine height; 0 without a face.
    double ascender() const;

    // Interface of agg::font_cache_manager.
    int change_stamp() const { return changeStamp_; }
    const char* font_signature() const { return signature_.c_str(); }
    bool prepare_glyph(unsigned glyphCode);
    unsigned glyph_index() const { return glyphIndex_; }
    unsigned data_size() const { return dataSize_; }
    agg::glyph_data_type data_type() const { return dataType_; }
    const agg::rect_i& bounds() const { return bounds_; }
    double advance_x() const { return advanceX_; }
    double advance_y() const { return advanceY_; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned, unsigned, double*, double*) { return false; }
    // The process's record of the current face, where its glyphs are shared; null for none.
    SharedFace* shared_face() const;
    const std::string& signature() const { return signature_; }

private:
    struct Face;
    void updateCharSize();
    void updateSignature();
    bool decomposeOutline(double scaleX);

    void* library_ = nullptr;  // FT_Library
    std::vector<Face*> faces_;
    int cur_ = -1;
    int mode_ = kMono;
    int height_ = 0;  // 26.6
    int width_ = 0;   // 26.6
    int hinting_ = 0;
    bool flipY_ = false;
    int changeStamp_ = 0;
    std::string signature_;

    unsigned glyphIndex_ = 0;
    unsigned dataSize_ = 0;
    agg::glyph_data_type dataType_ = agg::glyph_data_invalid;
    agg::rect_i bounds_{1, 1, 0, 0};
    double advanceX_ = 0, advanceY_ = 0;

    agg::path_storage path_;
    agg::rasterizer_scanline_aa<> ras_;
    agg::scanline_u8 slAA_;
    agg::scanline_bin slBin_;
    agg::scanline_storage_aa8 storageAA_;
    agg::scanline_storage_bin storageBin_;
};

}  // namespace velum_canvas
