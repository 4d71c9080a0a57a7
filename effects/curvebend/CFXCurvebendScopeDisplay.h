// The scope of the Curvebend editor: the output's min/max band over a time
// grid labelled in milliseconds, the oldest point at the left edge.
#pragma once
#include <cstdint>

#include "effects/shared/CNewScopeRenderer.h"
#include "velum/CView.h"

namespace Velum {

class CFXCurvebendScopeDisplay : public CView {
public:
    static constexpr double kLabelStrip = 12.0;

    // The grid for a scope area w pixels wide showing window ms.
    struct Grid {
        int32_t stepMs;
        int32_t spacing;  // pixels between two lines
        float fade;       // alpha factor of the odd lines and labels
    };
    static Grid gridFor(double width, float windowMs);

    CFXCurvebendScopeDisplay(const CRect& size, IScopeDataProvider* provider);

    void draw(CDrawContext* context) override;
    const char* getClassName() const override { return "CFXCurvebendScopeDisplay"; }

    // The grid's labels and the provider's data follow the same window.
    void setTimeWindow(float ms);
    float getTimeWindow() const { return timeWindow_; }
    const CRect& getScopeArea() const { return scopeArea_; }
    const CNewScopeRenderer& getRenderer() const { return renderer_; }

    static const ScopeLayerStyle kLayerStyle;

private:
    IScopeDataProvider* provider_;
    CNewScopeRenderer renderer_;
    CRect scopeArea_;
    float timeWindow_ = 100.0f;
};

}  // namespace Velum
