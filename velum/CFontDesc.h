// Font descriptors: TrueType faces held in memory with a size, a style and a glyph kind.
#pragma once
#include <cstdint>

#include "velum/CBaseObject.h"
#include "velum/VelumResources.h"

namespace Velum {

extern const char kRegularFontName[];  // "arial.ttf"
extern const char kBoldFontName[];     // "arialbd.ttf"

class CFontDesc : public CBaseObject {
public:
    struct Face {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        const char* name = nullptr;
        bool shared = false;
    };

    CFontDesc(double size, int32_t cacheType);
    ~CFontDesc() override;
    CFontDesc(const CFontDesc&) = delete;
    CFontDesc& operator=(const CFontDesc&) = delete;

    // Copies both faces out of the pack; a missing entry leaves its record empty.
    void loadFaces(const ResourcePackAccess& pack, const char* regularName, const char* boldName);

    // Bytes and count of the bold face for style 1, of the regular face otherwise.
    void getFontData(const uint8_t*& bytes, int32_t& count) const;
    const char* getFaceName() const;

    void setSize(double size) { size_ = size; }
    double getSize() const { return size_; }
    void setStyle(int32_t style) { style_ = style; }
    int32_t getStyle() const { return style_; }
    int32_t getCacheType() const { return cacheType_; }

private:
    const Face& selected() const { return style_ == 1 ? bold_ : regular_; }
    void freeFaces();

    double size_;
    int32_t style_ = 0;
    Face regular_;
    Face bold_;
    int32_t cacheType_;
};

// The two shared descriptors, built on first use and valid until the module unloads.
CFontDesc* getDefaultFontDesc();  // 12.0, cache type 2
CFontDesc* getSecondFontDesc();   // 12.0, cache type 1

}  // namespace Velum
