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

template <class Engine> class GlyphCacheManager {
public:
    typedef typename Engine::path_adaptor_type path_adaptor_type;
    typedef typename Engine::gray8_adaptor_type gray8_adaptor_type;
    typedef typename gray8_adaptor_type::embedded_scanline gray8_scanline_type;
    typedef typename Engine::mono_adaptor_type mono_adaptor_type;
    typedef typename mono_adaptor_type::embedded_scanline mono_scanline_type;

    explicit GlyphCacheManager(Engine& engine, unsigned maxFonts = 32)
        : m_engine(engine), m_maxFonts(maxFonts ? maxFonts : 1)
    {
        m_fonts.reserve(m_maxFonts);
    }
    ~GlyphCacheManager()
    {
        for (Font* f : m_fonts) delete f;
    }
    GlyphCacheManager(const GlyphCacheManager&) = delete;
    GlyphCacheManager& operator=(const GlyphCacheManager&) = delete;

    // The glyph of a code point in the engine's current font, prepared on first use;
    // null when the engine cannot prepare it.
    const agg::glyph_cache* glyph(unsigned code)
    {
        synchronize();
        Font& f = *m_cur;
        const unsigned page = code >> 8;
        if (page < f.pages.size() && f.pages[page] && f.pages[page][code & 0xFF])
            return f.pages[page][code & 0xFF];
        if (!m_engine.prepare_glyph(code)) return nullptr;
        if (page >= f.pages.size()) f.pages.resize(page + 1, nullptr);
        if (!f.pages[page]) {
            f.pages[page] = reinterpret_cast<agg::glyph_cache**>(
                f.alloc.allocate(sizeof(agg::glyph_cache*) * 256, sizeof(agg::glyph_cache*)));
            std::memset(f.pages[page], 0, sizeof(agg::glyph_cache*) * 256);
        }
        agg::glyph_cache* g = reinterpret_cast<agg::glyph_cache*>(
            f.alloc.allocate(sizeof(agg::glyph_cache), sizeof(double)));
        g->glyph_index = m_engine.glyph_index();
        g->data_size = m_engine.data_size();
        g->data = g->data_size ? f.alloc.allocate(g->data_size) : nullptr;
        g->data_type = m_engine.data_type();
        g->bounds = m_engine.bounds();
        g->advance_x = m_engine.advance_x();
        g->advance_y = m_engine.advance_y();
        if (g->data) m_engine.write_glyph_to(g->data);
        f.pages[page][code & 0xFF] = g;
        return g;
    }

    void init_embedded_adaptors(const agg::glyph_cache* gl, double x, double y,
                                double scale = 1.0)
    {
        if (!gl) return;
        switch (gl->data_type) {
        case agg::glyph_data_mono: m_monoAdaptor.init(gl->data, gl->data_size, x, y); break;
        case agg::glyph_data_gray8: m_grayAdaptor.init(gl->data, gl->data_size, x, y); break;
        case agg::glyph_data_outline:
            m_pathAdaptor.init(gl->data, gl->data_size, x, y, scale);
            break;
        default: break;
        }
    }

    path_adaptor_type& path_adaptor() { return m_pathAdaptor; }
    gray8_adaptor_type& gray8_adaptor() { return m_grayAdaptor; }
    gray8_scanline_type& gray8_scanline() { return m_grayScanline; }
    mono_adaptor_type& mono_adaptor() { return m_monoAdaptor; }
    mono_scanline_type& mono_scanline() { return m_monoScanline; }

private:
    struct Font {
        std::string signature;
        agg::block_allocator alloc{16384 - 16};
        std::vector<agg::glyph_cache**> pages;  // 256 code points per page
    };

    void synchronize()
    {
        if (m_cur && m_stamp == m_engine.change_stamp()) return;
        m_stamp = m_engine.change_stamp();
        const char* signature = m_engine.font_signature();
        for (Font* f : m_fonts) {
            if (f->signature == signature) {
                m_cur = f;
                return;
            }
        }
        if (m_fonts.size() >= m_maxFonts) {  // the oldest font makes room
            delete m_fonts.front();
            m_fonts.erase(m_fonts.begin());
        }
        m_fonts.push_back(new Font);
        m_fonts.back()->signature = signature;
        m_cur = m_fonts.back();
    }

    Engine& m_engine;
    unsigned m_maxFonts;
    std::vector<Font*> m_fonts;
    Font* m_cur = nullptr;
    int m_stamp = -1;
    path_adaptor_type m_pathAdaptor;
    gray8_adaptor_type m_grayAdaptor;
    gray8_scanline_type m_grayScanline;
    mono_adaptor_type m_monoAdaptor;
    mono_scanline_type m_monoScanline;
};

}  // namespace velum_canvas
