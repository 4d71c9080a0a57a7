// Glyph cache of the canvas: up to a fixed number of fonts, each found by its
// engine signature, each holding the glyphs prepared for it by code point.
// Drop-in for AGG's font cache manager, whose pool shifts its table with an
// overlapping memcpy when it is full and whose glyph table folds code points
// above U+FFFF onto lower ones.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <agg_array.h>
#include <agg_font_cache_manager.h>

namespace velum_canvas {

template <class Engine>
class GlyphCacheManager {
public:
    typedef typename Engine::path_adaptor_type path_adaptor_type;
    typedef typename Engine::gray8_adaptor_type gray8_adaptor_type;
    typedef typename gray8_adaptor_type::embedded_scanline gray8_scanline_type;
    typedef typename Engine::mono_adaptor_type mono_adaptor_type;
    typedef typename mono_adaptor_type::embedded_scanline mono_scanline_type;

    explicit GlyphCacheManager(Engine& engine, unsigned maxFonts = 32)
        : engine_(engine), maxFonts_(maxFonts ? maxFonts : 1) {
        fonts_.reserve(maxFonts_);
    }
    ~GlyphCacheManager() {
        for (Font* f : fonts_) delete f;
    }
    GlyphCacheManager(const GlyphCacheManager&) = delete;
    GlyphCacheManager& operator=(const GlyphCacheManager&) = delete;

    // The glyph of a code point in the engine's current font, prepared on first use;
    // null when the engine cannot prepare it.
    const agg::glyph_cache* glyph(unsigned code) {
        synchronize();
        Font& f = *cur_;
        const unsigned page = code >> 8;
        if (page < f.pages.size() && f.pages[page] && f.pages[page][code & 0xFF]) return f.pages[page][code & 0xFF];
        // A face the process shares keeps its glyphs for every engine; others keep their own.
        const agg::glyph_cache* g = nullptr;
        if (auto* shared = engine_.shared_face())
            g = shared->glyph(engine_.signature(), code,
                              [&](agg::block_allocator& alloc) { return make(code, alloc); });
        else
            g = make(code, f.alloc);
        if (!g) return nullptr;
        if (page >= f.pages.size()) f.pages.resize(page + 1, nullptr);
        if (!f.pages[page]) {
            f.pages[page] = reinterpret_cast<const agg::glyph_cache**>(
                f.alloc.allocate(sizeof(agg::glyph_cache*) * 256, sizeof(agg::glyph_cache*)));
            std::memset(f.pages[page], 0, sizeof(agg::glyph_cache*) * 256);
        }
        f.pages[page][code & 0xFF] = g;
        return g;
    }

    void init_embedded_adaptors(const agg::glyph_cache* gl, double x, double y, double scale = 1.0) {
        if (!gl) return;
        switch (gl->data_type) {
        case agg::glyph_data_mono: monoAdaptor_.init(gl->data, gl->data_size, x, y); break;
        case agg::glyph_data_gray8: grayAdaptor_.init(gl->data, gl->data_size, x, y); break;
        case agg::glyph_data_outline: pathAdaptor_.init(gl->data, gl->data_size, x, y, scale); break;
        default: break;
        }
    }

    path_adaptor_type& path_adaptor() { return pathAdaptor_; }
    gray8_adaptor_type& gray8_adaptor() { return grayAdaptor_; }
    gray8_scanline_type& gray8_scanline() { return grayScanline_; }
    mono_adaptor_type& mono_adaptor() { return monoAdaptor_; }
    mono_scanline_type& mono_scanline() { return monoScanline_; }

private:
    struct Font {
        std::string signature;
        agg::block_allocator alloc{16384 - 16};
        std::vector<const agg::glyph_cache**> pages;  // 256 code points per page
    };

    // The engine's glyph of code prepared into alloc; null when it cannot be.
    agg::glyph_cache* make(unsigned code, agg::block_allocator& alloc) {
        if (!engine_.prepare_glyph(code)) return nullptr;
        agg::glyph_cache* g =
            reinterpret_cast<agg::glyph_cache*>(alloc.allocate(sizeof(agg::glyph_cache), sizeof(double)));
        g->glyph_index = engine_.glyph_index();
        g->data_size = engine_.data_size();
        g->data = g->data_size ? alloc.allocate(g->data_size) : nullptr;
        g->data_type = engine_.data_type();
        g->bounds = engine_.bounds();
        g->advance_x = engine_.advance_x();
        g->advance_y = engine_.advance_y();
        if (g->data) engine_.write_glyph_to(g->data);
        return g;
    }

    void synchronize() {
        if (cur_ && stamp_ == engine_.change_stamp()) return;
        stamp_ = engine_.change_stamp();
        const char* signature = engine_.font_signature();
        for (Font* f : fonts_) {
            if (f->signature == signature) {
                cur_ = f;
                return;
            }
        }
        if (fonts_.size() >= maxFonts_) {  // the oldest font makes room
            delete fonts_.front();
            fonts_.erase(fonts_.begin());
        }
        fonts_.push_back(new Font);
        fonts_.back()->signature = signature;
        cur_ = fonts_.back();
    }

    Engine& engine_;
    unsigned maxFonts_;
    std::vector<Font*> fonts_;
    Font* cur_ = nullptr;
    int stamp_ = -1;
    path_adaptor_type pathAdaptor_;
    gray8_adaptor_type grayAdaptor_;
    gray8_scanline_type grayScanline_;
    mono_adaptor_type monoAdaptor_;
    mono_scanline_type monoScanline_;
};

}  // namespace velum_canvas
