// Draws the layers of a scope data provider as min/max bands, one pixel
// column per point, each layer in a style of its own.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/shared/CMultiLayerScopeDataProvider.h"
#include "velum/VelumTypes.h"

namespace Velum {

class CDrawContext;

struct ScopeLayerStyle {
    CColor strokeColor;
    CColor fillColor;
    CColor gradientTop;
    CColor gradientMiddle;
    CColor gradientBottom;
    float lineWidth;
    int32_t drawStyle;  // CDrawStyle

    // White outline, dark grey fill, 1 pixel, filled and stroked.
    static ScopeLayerStyle defaultStyle();
};

struct ScopeLayer {
    std::vector<ScopePoint> points;  // oldest first
    ScopeLayerStyle style;
    bool enabled = false;
};

class CNewScopeRenderer {
public:
    CNewScopeRenderer() = default;
    virtual ~CNewScopeRenderer() = default;
    CNewScopeRenderer(const CNewScopeRenderer&) = delete;
    CNewScopeRenderer& operator=(const CNewScopeRenderer&) = delete;

    // Takes the provider's layer count and sets its point count to ours; styles
    // holds one entry per provider layer, or is null for the default style.
    void attach(IScopeDataProvider* provider, int32_t pointCount, const ScopeLayerStyle* styles);
    // Copies the newest rings when the provider is free (else keeps the last
    // copy) and draws every enabled layer. Allocates nothing.
    void draw(CDrawContext* context, const CRect& rect);
    virtual void drawLayer(CDrawContext* context, const CRect& rect, int32_t layer);

    int32_t getLayerCount() const { return layerCount_; }
    int32_t getPointCount() const { return pointCount_; }
    IScopeDataProvider* getProvider() const { return provider_; }
    const ScopeLayer& getLayer(int32_t index) const { return layers_[size_t(index)]; }

private:
    int32_t layerCount_ = 0;
    int32_t pointCount_ = 0;
    IScopeDataProvider* provider_ = nullptr;
    std::vector<ScopeLayer> layers_;
};

}  // namespace Velum
